/*
 * Holds the help text and turns the command line into an Options in one pass from left to right.
 * Flags set a field, options with a value take the argument after them, and what is left over
 * names the module. Values with a structure of their own, such as key lists, addresses and
 * mappings, go to separate parsers that get the same error string. The first failure ends the pass
 * with false, and the fields set up to then stay set.
 */
#include "options.h"

#include <cstdlib>

// Some values here are written out by hand and must change with the code: transmissions.log is the
// default in Options, and the 200 ms between keys is kKeySpacing in run.cpp.
std::string usageText() {
  return "usage: vexlo_host [options] MODULE\n"
         "Loads MODULE (vexlo_extension.so or .dll), runs it, prints its output window on\n"
         "standard output and logs every transmission (candump, or ASC or BLF by extension).\n"
         "  --seconds N    stop after N seconds (default: at Ctrl-C)\n"
         "  --log FILE     transmission log (default: transmissions.log; - for standard output):\n"
         "                 FILE.asc and FILE.blf in those formats, any other in candump's\n"
         "  --replay FILE  capture to replay into the module, with its original timing, as it is\n"
         "                 read (- for standard input): candump, ASC, BLF or TRC, by its content;\n"
         "                 the host stops at its end\n"
         "  --fast         replay as fast as the module takes the frames\n"
         "  --stay         keep running after the replay's end, until --seconds or Ctrl-C\n"
         "  --keys LIST    key presses, one every 200 ms from the start, e.g. a,b,F1,ctrl+x\n"
         "                 (also: space, enter, esc, tab, comma, backspace, up, down, left, "
         "right)\n"
         "  --trace        print every host call of the module on standard error\n"
         "  --no-status    no status line (it is off anyway when standard error is no terminal)\n"
         "  --listen [ADDR:]PORT  serve the networks as socketcand buses (address 127.0.0.1\n"
         "                 unless given; any other exposes the networks to whoever reaches it)\n"
         "  --connect HOST:PORT[/BUS]  join a socketcand server's bus (default can0) and\n"
         "                 bridge it to the network that BUS names; repeatable\n"
         "  --can IFACE[=NETWORK]  bridge this system's CAN interface (SocketCAN, Linux) to\n"
         "                 NETWORK, or to the network that IFACE names (--map, else the table);\n"
         "                 CAN FD where its MTU allows; repeatable\n"
         "  --map IFACE=NETWORK  let an interface name of the replay, of socketcand or of --can\n"
         "                 stand for a network (its name or its interface); a capture's channel n\n"
         "                 is can<n-1> unless --map n=NETWORK binds it; repeatable\n"
         "  --networks     print the interface name of every network and exit\n"
         "  --database [NETWORK=]FILE\n"
         "                 project database (JSON, from database/convert_database.py), or a DBC\n"
         "                 or other file that the script reads, converted on the way; its\n"
         "                 messages replace the catalogue's; FILE alone: its networks as named\n"
         "  --decode FILE  one line per received (Rx) and sent (Tx) frame of a database message\n"
         "                 (- for standard output): seconds interface Rx|Tx message signal=value\n"
         "                 unit ...\n"
         "  --version      the version of vexlo this host belongs to\n"
         "  --help         this text\n";
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as it stands and moves i past it, so the loop does not see it again.
    // A leading dash is not looked at, which lets "-" through as a file name; "--log --fast"
    // likewise logs to a file called --fast.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--seconds") {
      if (!value(text)) return false;
      char* end = nullptr;
      options.seconds = std::strtod(text.c_str(), &end);
      // strtod stops at the first character it cannot use, so "5s" leaves end at the s and is
      // refused. The negated comparison refuses NaN along with negative numbers, which Options
      // keeps for "no limit"; 0 passes.
      if (text.empty() || *end != '\0' || !(options.seconds >= 0)) {
        error = "--seconds needs a number of seconds, not '" + text + "'";
        return false;
      }
    } else if (arg == "--log") {
      if (!value(options.log)) return false;
    } else if (arg == "--replay") {
      if (!value(options.replay)) return false;
    } else if (arg == "--keys") {
      // The parser runs only when there was a value, so the "needs a value" message is not
      // overwritten.
      if (!value(text) || !parseKeyList(text, options.keys, error)) return false;
    } else if (arg == "--listen") {
      if (!value(text) || !parseListenAddress(text, options.live.listenAt, error)) return false;
      options.live.listen = true;
    } else if (arg == "--connect") {
      // A fresh target for each occurrence, added only once it has parsed, so repeated options add
      // up in the order given.
      ConnectTarget target;
      if (!value(text) || !parseConnectTarget(text, target, error)) return false;
      options.live.connects.push_back(target);
    } else if (arg == "--can") {
      CanTarget target;
      if (!value(text) || !parseCanTarget(text, target, error)) return false;
      options.live.cans.push_back(target);
    } else if (arg == "--map") {
      InterfaceMapping mapping;
      if (!value(text) || !parseInterfaceMapping(text, mapping, error)) return false;
      options.map.push_back(mapping);
    } else if (arg == "--database") {
      // Stored whole; an optional NETWORK= in front is not split off here.
      if (!value(text)) return false;
      options.databases.push_back(text);
    } else if (arg == "--decode") {
      if (!value(options.decode)) return false;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--stay") {
      options.stay = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--no-status") {
      options.status = false;
    } else if (arg == "--networks") {
      options.listNetworks = true;
    } else if (arg == "--help" || arg == "-h") {
      // The pass goes on after this, so a mistake in a later argument still fails the whole
      // command line.
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      // Must come after every known option. A lone "-" is let through and counts as a module name.
      error = "unknown option '" + arg + "'";
      return false;
    } else if (options.module.empty()) {
      options.module = arg;
    } else {
      error = "more than one module given ('" + options.module + "', '" + arg + "')";
      return false;
    }
  }
  // Checked after the loop because the options that need no module may stand anywhere. An empty
  // argument leaves the module name empty and so ends here too.
  if (options.module.empty() && !options.help && !options.version && !options.listNetworks) {
    error = "no module given";
    return false;
  }
  return true;
}
