// The project's database messages taken from project database files instead of the invented ones.
#pragma once

#include <string>
#include <vector>

#include "core/project.h"
#include "database/project_file.h"

// The network of a "--database" argument without "NETWORK=".
extern const char kDefaultDatabaseNetwork[];

// "[NETWORK=]FILE" arguments read into networks: FILE alone gives the networks as the file names
// them; NETWORK= binds the file's one network to NETWORK. A FILE that is no project database
// (.json) is converted on the way (database/database_conversion.h). False with one line in
// `error`.
bool readDatabaseArguments(const std::vector<std::string>& arguments,
                           std::vector<DatabaseNetwork>& networks, std::string& error);

// Replaces the project's database messages with those of the networks. A network that the
// project lacks is added after its networks, with a line in `notes`. False with one line in
// `error`, when two messages would share a name.
bool useDatabaseNetworks(ProjectDatabase& db, const std::vector<DatabaseNetwork>& networks,
                         std::vector<std::string>& notes, std::string& error);
