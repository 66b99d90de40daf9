/*
 * Reads a database file into a ProjectFile, going through an external Python script when the file
 * is not JSON. The path's ending picks the route; on the conversion route the script is located, a
 * fresh temporary directory made, the script run and its JSON read back by the same reader that
 * the direct route uses. Once that directory exists, success and failure both pass through its
 * removal.
 */
#include "database/database_conversion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/host_program.h"
#include "platform/library.h"

namespace {
namespace fs = std::filesystem;

const char kConverter[] = "database/convert_database.py";
// Where an installed SDK keeps it, beside its bin/.
const char kInstalledConverter[] = "share/vexlo/database/convert_database.py";
#ifdef _WIN32
const char kPython[] = "python";
#else
// Debian's, which sees Debian's python3-canmatrix.
const char kPython[] = "/usr/bin/python3";
#endif

// The ending is compared in lower case, so "CAR.JSON" counts too. A path shorter than five
// characters is compared whole and cannot match.
bool isProjectDatabase(const std::string& path) {
  std::string end = path.size() >= 5 ? path.substr(path.size() - 5) : path;
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".json";
}

// The last line that the converter wrote: its one line on a fault.
std::string lastLine(const std::string& text) {
  size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return "";
  size_t start = text.find_last_of('\n', end);
  // With a single line, start is npos and start + 1 wraps to 0, so the length is still end + 1.
  // For "a\nb\n" end is 2 and start is 1, which gives "b".
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

// A directory of this process's own, so that two hosts converting at once do not meet.
fs::path temporaryDirectory(std::error_code& failed) {
  fs::path base = fs::temp_directory_path(failed);
  if (failed) return {};
  std::random_device seed;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = base / ("vexlo-database-" + std::to_string(seed()));
    // False without an error means that the directory already exists, so another number is tried;
    // a real error ends the search.
    if (fs::create_directory(candidate, failed)) return candidate;
    if (failed) return {};
  }
  failed = std::make_error_code(std::errc::file_exists);
  return {};
}
}  // namespace

std::string findDatabaseConverter(std::string& searched) {
  std::vector<fs::path> places;
  char program[4096];
  if (platformExecutablePath(program, sizeof program) > 0) {
    // Goes from the program's directory upwards, so the nearest converter wins: /opt/sdk/bin/host
    // tries /opt/sdk/bin, then /opt/sdk, /opt and /.
    for (fs::path at = fs::path(program).parent_path(); !at.empty(); at = at.parent_path()) {
      places.push_back(at);
      // The parent of a root is the root itself, so without this the loop would not end.
      if (at == at.parent_path()) break;
    }
    searched = "above " + fs::path(program).parent_path().string();
  }
  places.push_back(VEXLO_SOURCE_DIR);
  searched += std::string(searched.empty() ? "in " : " and in ") + VEXLO_SOURCE_DIR;
  for (const fs::path& place : places) {
    std::error_code failed;
    for (const char* relative : {kConverter, kInstalledConverter}) {
      fs::path candidate = place / relative;
      if (fs::is_regular_file(candidate, failed)) return candidate.string();
    }
  }
  return "";
}

bool readAnyDatabaseFile(const std::string& path, ProjectFile& file, std::string& error) {
  if (isProjectDatabase(path)) return readProjectFile(path, file, error);
  std::error_code failed;
  if (!fs::is_regular_file(path, failed)) {
    error = "cannot open database '" + path + "'";
    return false;
  }
  // Added to the errors where the script never ran; a script that ran and failed speaks for
  // itself.
  const std::string firstThis = "; convert it first (" + std::string(kConverter) +
                                " -o FILE.json " + path + ") and give the JSON";
  std::string searched;
  std::string converter = findDatabaseConverter(searched);
  if (converter.empty()) {
    error = "cannot convert '" + path + "': " + kConverter + " is not found (looked " + searched +
            ")" + firstThis;
    return false;
  }
  fs::path directory = temporaryDirectory(failed);
  if (failed) {
    error = "cannot convert '" + path + "': no temporary directory: " + failed.message();
    return false;
  }
  std::string converted = (directory / "converted.json").string();
  std::string output;
  // A negative status means that Python could not be started, and output then goes into the error
  // as the reason; any other non-zero status is the script's own failure.
  int status = platformRunProgram({kPython, converter, "-o", converted, path}, output);
  bool read = false;
  if (status < 0) {
    error =
        "cannot convert '" + path + "': " + kPython + " cannot be run (" + output + ")" + firstThis;
  } else if (status != 0) {
    error = lastLine(output);
    if (error.empty()) error = "cannot convert '" + path + "': " + converter + " failed";
  } else {
    read = readProjectFile(converted, file, error);
    // The networks come from the file the user named.
    for (DatabaseNetwork& network : file.networks) network.file = path;
  }
  // The result is not looked at: a directory left behind does not turn a good read into a failure.
  fs::remove_all(directory, failed);
  return read;
}
