#include "tests/support/sshd.h"

#include "app/core/ssh/ssh_keys.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk::testing {
namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void run(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                    nullptr, nullptr, &status, &error) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << argv[0] << " failed" << (error ? std::string(": ") + error->message : "");
    if (error) g_error_free(error);
  }
}

} // namespace

bool acceptingOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TestKey makeKey(const TempDir& folder, const std::string& name, const std::string& type,
                const std::string& format, const std::string& passphrase, int rounds) {
  requireProgram("ssh-keygen", "openssh-client");
  const std::string path = folder.file(name);
  std::vector<std::string> argv{"ssh-keygen", "-q", "-t", type, "-N",
                                passphrase,   "-C", name, "-f", path};
  if (format == "pem") {
    argv.insert(argv.end(), {"-m", "PEM"});
  }
  if (rounds > 0) argv.insert(argv.end(), {"-a", std::to_string(rounds)});
  run(argv);
  std::string publicKey = contentsOf(path + ".pub");
  while (!publicKey.empty() && publicKey.back() == '\n') publicKey.pop_back();
  return TestKey{.privateKey = contentsOf(path), .publicKey = publicKey, .path = path};
}

SshConnectRequest pinnedRequest(int port, const std::string& user, const std::string& fingerprint) {
  SshConnectRequest request{.host = "127.0.0.1", .port = port};
  request.credentials.username = user;
  request.knownHosts = {
      {KnownHostPayload::keyFor("127.0.0.1", port),
       KnownHostPayload{.hostname = "127.0.0.1", .port = port, .fingerprint = fingerprint}}};
  request.askHostKey = [](HostKeyPrompt) -> Task<bool> { co_return false; };
  request.pinHostKey = [](KnownHostPayload) -> Task<void> { co_return; };
  return request;
}

SshConnectRequest pinnedRequest(const Sshd& sshd) {
  return pinnedRequest(sshd.port(), sshd.user(), sshd.hostKeyFingerprint());
}

KeyedSshd::KeyedSshd(const std::vector<std::string>& extraConfig)
    : m_key(makeKey(m_folder, "id", "ed25519")), m_sshd(extraConfig) {
  m_sshd.authorize(m_key.publicKey);
}

HostPayload KeyedSshd::host(const std::string& name) const {
  HostPayload host{
      .name = name, .hostname = "127.0.0.1", .port = m_sshd.port(), .username = m_sshd.user()};
  host.authMethod = SshAuthMethod::publicKey;
  host.credentialSource = CredentialSource::inlined;
  host.inlinePrivateKey = SecretText(m_key.privateKey);
  return host;
}

KnownHostPayload KeyedSshd::pin() const {
  return KnownHostPayload{.hostname = "127.0.0.1",
                          .port = m_sshd.port(),
                          .keyType = "ssh-ed25519",
                          .fingerprint = m_sshd.hostKeyFingerprint()};
}

std::string certifyKey(const TestKey& key, const TestKey& ca, const std::string& options) {
  const std::string command =
      "ssh-keygen -q -s " + ca.path + " -I 'id of the key' " + options + " " + key.path + ".pub";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string line = contentsOf(key.path + "-cert.pub");
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

Sshd::Sshd(const std::vector<std::string>& extraConfig) {
  requireProgram("/usr/sbin/sshd", "openssh-server");
  m_user = ::getpwuid(::getuid())->pw_name;
  std::filesystem::create_directories("/run/sshd"); // sshd's privilege separation directory
  run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", m_folder.file("host_ed25519")});
  std::ofstream(m_folder.file("authorized_keys")) << "";
  std::filesystem::create_directories(home());
  m_port = freeLoopbackPort();
  std::ofstream config(m_folder.file("sshd_config"));
  config << "Port " << m_port << "\n"
         << "ListenAddress 127.0.0.1\n"
         << "HostKey " << m_folder.file("host_ed25519") << "\n"
         << "PidFile " << m_folder.file("sshd.pid") << "\n"
         << "AuthorizedKeysFile " << m_folder.file("authorized_keys") << " " << home()
         << "/.ssh/authorized_keys\n"
         << "SetEnv HOME=" << home() << "\n"
         << "StrictModes no\n"
         << "UsePAM no\n"
         << "PermitRootLogin yes\n"
         << "PasswordAuthentication no\n"
         << "KbdInteractiveAuthentication no\n"
         << "AcceptEnv VESK_ACCEPTED_*\n"
         << "LogLevel ERROR\n";
  bool ownSftp = false;
  for (const std::string& line : extraConfig) {
    config << line << "\n";
    ownSftp = ownSftp || line.starts_with("Subsystem sftp ");
  }
  if (!ownSftp) config << "Subsystem sftp /usr/lib/openssh/sftp-server\n";
  config.close();
  m_process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", m_folder.file("sshd_config")},
      ChildOptions{.silenceErrors = true});
  if (!waitFor([this] { return acceptingOnLoopback(m_port); }))
    ADD_FAILURE() << "sshd did not start";
}

Sshd::~Sshd() {
  // The per-connection processes outlive the listener unless told to go.
  for (int pid : sessionProcesses()) ::kill(pid, SIGTERM);
}

std::string Sshd::hostKeyFingerprint() const {
  return *fingerprintOfPublicKey(contentsOf(m_folder.file("host_ed25519.pub")));
}

void Sshd::authorize(const std::string& publicKeyLine) {
  std::ofstream(m_folder.file("authorized_keys"), std::ios::app) << publicKeyLine << "\n";
}

int Sshd::listenerPid() const { return std::stoi(contentsOf(m_folder.file("sshd.pid"))); }

std::vector<int> Sshd::sessionProcesses() const {
  // Children of the listener (and their children) are the connections' processes.
  std::vector<int> found;
  std::vector<int> parents{listenerPid()};
  while (!parents.empty()) {
    const int parent = parents.back();
    parents.pop_back();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      int ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent) {
        found.push_back(std::stoi(name));
        parents.push_back(std::stoi(name));
      }
    }
  }
  return found;
}

} // namespace vesk::testing
