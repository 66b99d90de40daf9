/*
 * Puts messages from database files in place of those that the catalogue brought.
 * readDatabaseArguments loads the files and makes sure that each network name occurs once;
 * useDatabaseNetworks then adds the networks that the project lacks, builds the message objects in
 * a list of their own and swaps them in at the end. Networks have to be complete before messages
 * are built, because a message takes its name from its network.
 */
#include "core/database_binding.h"

#include <algorithm>
#include <memory>

#include "database/database_conversion.h"
#include "text/text.h"
#include "vexlo/host_table.h"
#include "vexlo/records.h"

const char kDefaultDatabaseNetwork[] = "HS CAN";

namespace {
HostObject databaseMessageObject(const DatabaseMessage& message, const DatabaseNetwork& file,
                                 const HostObject& network, int position) {
  HostObject object;
  object.kind = VEXLO_OBJECT_DATABASE_MESSAGE;
  object.position = position;
  object.name = databaseObjectName(message.name, network.name);
  object.wideName = utf8ToUtf16(object.name);
  // The index follows from kind and position, so positions have to be unique among the database
  // messages.
  object.index = hostIndexBase(object.kind) + static_cast<uint32_t>(position);
  describeMessage(object, message, network, file.file);
  return object;
}
}  // namespace

bool readDatabaseArguments(const std::vector<std::string>& arguments,
                           std::vector<DatabaseNetwork>& networks, std::string& error) {
  networks.clear();
  for (const std::string& argument : arguments) {
    // The first equals sign splits: "A=b=c.dbc" binds the file "b=c.dbc" to network "A". Without
    // one, the whole argument is the path and the file's own network names stand.
    size_t equals = argument.find('=');
    std::string network = equals == std::string::npos ? "" : argument.substr(0, equals);
    std::string path = equals == std::string::npos ? argument : argument.substr(equals + 1);
    // Turns away "A=" for its missing path and "=c.dbc" for its missing network.
    if (path.empty() || (equals != std::string::npos && network.empty())) {
      error = "--database '" + argument + "': expected NETWORK=FILE or FILE";
      return false;
    }
    ProjectFile file;
    if (!readAnyDatabaseFile(path, file, error)) return false;
    if (!network.empty()) {
      if (file.networks.size() != 1) {
        error = path + ": holds " + std::to_string(file.networks.size()) +
                " networks; NETWORK=FILE binds a file of one network";
        return false;
      }
      // Renamed before the check for duplicates, so one file can serve two networks under
      // different names.
      file.networks[0].name = network;
    }
    for (DatabaseNetwork& loaded : file.networks) {
      // Networks of the same file are compared too, since each is added before the next is
      // checked.
      for (const DatabaseNetwork& other : networks) {
        if (other.name == loaded.name) {
          error =
              path + ": network '" + loaded.name + "' has a database already (" + other.file + ")";
          return false;
        }
      }
      networks.push_back(std::move(loaded));
    }
  }
  return true;
}

namespace {
// A network that a database names and the catalogue does not: the next interface, CAN FD when
// any of its messages is.
void addNetwork(ProjectDatabase& db, const DatabaseNetwork& network) {
  HostObject object;
  object.kind = VEXLO_OBJECT_NETWORK;
  // Without a network in the list, the new one goes to the front.
  auto last = db.objects.begin();
  for (auto at = db.objects.begin(); at != db.objects.end(); ++at) {
    if (at->kind == VEXLO_OBJECT_NETWORK) {
      // The last network in the list decides, not the highest position: after networks at 1 and 2
      // the new one gets position 3 and interface can3, and is inserted right behind them.
      object.position = at->position + 1;
      last = at + 1;
    }
  }
  object.name = network.name;
  object.wideName = utf8ToUtf16(object.name);
  object.index = hostIndexBase(object.kind) + static_cast<uint32_t>(object.position);
  object.interface = "can" + std::to_string(object.position);
  for (const DatabaseMessage& message : network.messages) object.fd = object.fd || message.fd;
  // Inserting can move the objects, so pointers and references into the list taken earlier no
  // longer hold. useDatabaseNetworks looks the network up again for that reason.
  db.objects.insert(last, object);
}
}  // namespace

bool useDatabaseNetworks(ProjectDatabase& db, const std::vector<DatabaseNetwork>& networks,
                         std::vector<std::string>& notes, std::string& error) {
  // Without database files the catalogue's own messages stay in use.
  if (networks.empty()) return true;
  for (const DatabaseNetwork& network : networks) {
    if (findNetworkByName(db, network.name) != nullptr) continue;
    addNetwork(db, network);
    const HostObject* added = findNetworkByName(db, network.name);
    notes.push_back(network.file + ": the catalogue has no network '" + network.name +
                    "'; it is added as " + added->interface + (added->fd ? ", CAN FD" : ""));
  }
  std::vector<HostObject> messages;
  for (const DatabaseNetwork& network : networks) {
    // The lookup cannot come back null, as the loop above added each missing name. The reference
    // holds because db.objects does not change until the messages are complete.
    const HostObject& host = *findNetworkByName(db, network.name);
    for (const DatabaseMessage& message : network.messages) {
      // Positions run on across networks: after a first network of 3 messages, the second one
      // starts at 3.
      HostObject object =
          databaseMessageObject(message, network, host, static_cast<int>(messages.size()));
      // A clash is reported while the catalogue's messages are still in place; networks added
      // above remain.
      for (const HostObject& other : messages) {
        if (other.name == object.name) {
          error = network.file + ": two messages are offered as " + object.name;
          return false;
        }
      }
      messages.push_back(std::move(object));
    }
  }
  // The catalogue's database messages make way; the other objects stay in their order.
  db.objects.erase(std::remove_if(db.objects.begin(), db.objects.end(),
                                  [](const HostObject& object) {
                                    return object.kind == VEXLO_OBJECT_DATABASE_MESSAGE;
                                  }),
                   db.objects.end());
  // Appended in the order in which the positions were given out. Catalogue messages of networks
  // that no file covers are gone as well.
  db.objects.insert(db.objects.end(), messages.begin(), messages.end());
  return true;
}
