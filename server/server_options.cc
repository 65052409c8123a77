/*
 * Turns the command line into ServerOptions and supplies the help text and the database path.
 * parseOptions walks the arguments once and takes both "--name value" and "--name=value"; a branch
 * calls value() when its option needs a value and flag() when it must have none. Bad input throws
 * OptionError, so the caller never gets half-read options. A repeated option keeps its last
 * setting.
 */
#include "server/server_options.h"

#include <glib.h>

namespace vesk::sync {
namespace {

void parseListen(const std::string& value, ServerOptions& options) {
  // The last colon separates the port, so an IPv6 address keeps its own: [::1]:8470 gives the host
  // [::1], then ::1 without brackets, and port 8470.
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw OptionError("--listen takes an address and a port, for example 127.0.0.1:8470.");
  }
  std::string host = value.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = value.substr(colon + 1);
  std::size_t used = 0;
  // Stays -1 when stoi throws, for text without a number as for one too large, so the range check
  // below reports both.
  int number = -1;
  try {
    number = std::stoi(port, &used);
  } catch (const std::logic_error&) {
  }
  // stoi stops at the first character it can't use: "80x" gives 80 with used at 2 of 3, which this
  // refuses.
  if (port.empty() || used != port.size() || number < 0 || number > 65535) {
    throw OptionError("The port in --listen must be a number from 0 to 65535.");
  }
  options.host = host;
  options.port = number;
}

// A whole number from 1 to most; OptionError naming what it counts otherwise.
int parseCount(const std::string& name, const std::string& value, int most, const char* unit) {
  std::size_t used = 0;
  // Zero is below the smallest count allowed, so a failed conversion is refused by the range
  // check.
  int number = 0;
  try {
    number = std::stoi(value, &used);
  } catch (const std::logic_error&) {
  }
  if (value.empty() || used != value.size() || number < 1 || number > most) {
    throw OptionError(name + " takes a number of " + unit + " from 1 to " + std::to_string(most) +
                      ".");
  }
  return number;
}

} // namespace

ServerOptions parseOptions(const std::vector<std::string>& arguments) {
  ServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inlineValue;
    // Only an argument that starts with "--" is split, and at its first "=": --codes-file=a=b
    // gives the value a=b.
    if (const auto equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // Moves i past the argument it takes, so the loop doesn't read it as an option; a branch may
    // therefore call this only once. The next argument is taken as it stands, even if it begins
    // with dashes.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) throw OptionError(name + " needs a value.");
      return arguments[++i];
    };
    // Refuses --require-human-check=no, which would otherwise turn the check on.
    auto flag = [&] {
      if (inlineValue) throw OptionError(name + " takes no value.");
    };
    if (name == "--listen") {
      parseListen(value(), options);
    } else if (name == "--database") {
      options.database = value();
    } else if (name == "--tls-certificate") {
      options.tlsCertificate = value();
    } else if (name == "--tls-key") {
      options.tlsKey = value();
    } else if (name == "--require-email-verification") {
      flag();
      options.requireEmailVerification = true;
    } else if (name == "--require-human-check") {
      flag();
      options.requireHumanCheck = true;
    } else if (name == "--smtp") {
      options.smtpUrl = value();
    } else if (name == "--mail-from") {
      options.mailFrom = value();
    } else if (name == "--codes-file") {
      options.codesFile = value();
    } else if (name == "--client-timeout") {
      options.clientTimeoutSeconds = parseCount(name, value(), 3600, "seconds");
    } else if (name == "--account-storage-limit") {
      // The largest limit, 1,048,576 MiB, is 2^40 bytes, which is why main multiplies it in 64
      // bits.
      options.accountStorageMiB = parseCount(name, value(), 1024 * 1024, "MiB");
    } else if (name == "--help" || name == "-h") {
      // Parsing goes on after this, so a wrong argument elsewhere is reported instead of the help
      // text.
      options.help = true;
    } else {
      throw OptionError("Unknown option " + name + ".");
    }
  }
  // Checked after the loop because the two options may come in either order; both or neither is
  // fine.
  if (options.tlsCertificate.has_value() != options.tlsKey.has_value()) {
    throw OptionError("--tls-certificate and --tls-key go together.");
  }
  if (options.smtpUrl && options.smtpUrl->rfind("smtp://", 0) != 0) {
    throw OptionError("--smtp takes an address such as smtp://localhost:25.");
  }
  return options;
}

std::string usage() {
  return "Usage: vesk-sync [options]\n"
         "The Vesk sync server: it keeps accounts and their encrypted vaults.\n\n"
         "  --listen ADDRESS:PORT          where to listen (default 127.0.0.1:8470; port 0 picks "
         "one)\n"
         "  --database FILE                the SQLite database (default under the XDG data "
         "folder)\n"
         "  --tls-certificate FILE         serve HTTPS with this PEM certificate...\n"
         "  --tls-key FILE                 ...and this PEM private key\n"
         "  --require-email-verification   new accounts confirm their e-mail address with a code\n"
         "  --require-human-check          sending a code needs the human check first\n"
         "  --smtp smtp://HOST:PORT        send codes through this mail server\n"
         "  --mail-from ADDRESS            the sender of those e-mails\n"
         "  --codes-file FILE              without --smtp: also append codes to this file\n"
         "  --client-timeout SECONDS       drop idle or stalled clients after this (default 20);\n"
         "                                 past it, a body must average 16 KiB/s\n"
         "  --account-storage-limit MIB    the most one account may store (default 256)\n"
         "  --help                         show this text\n";
}

std::string databasePath(const ServerOptions& options) {
  // An empty value, as in --database=, also selects the default path.
  if (!options.database.empty()) return options.database;
  return std::string(g_get_user_data_dir()) + "/vesk-sync/vesk-sync.db";
}

} // namespace vesk::sync
