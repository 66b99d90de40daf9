// Database files of any format that database/convert_database.py reads (DBC, SYM, ...): a project
// database file (.json) is read at once, the fast path; any other is converted on the way by that
// script under Debian's /usr/bin/python3 (on Windows the python that the PATH finds), into a
// temporary file that is read and removed.
#pragma once

#include <string>

#include "database/project_file.h"

// False with one line in `error`: the converter's own ("FILE:LINE: what", or that canmatrix is
// missing), or why the converter could not be run.
bool readAnyDatabaseFile(const std::string& path, ProjectFile& file, std::string& error);

// The converter, looked for in database/ or share/vexlo/database/ (an installed SDK) above the
// running program, then in the source tree that the program was built from; empty when neither
// has it. `searched` tells where it was looked for.
std::string findDatabaseConverter(std::string& searched);
