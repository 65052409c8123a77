#include "tests/support/sync_server.h"

#include "tests/support/self_signed_certificate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <glib.h>

#include <fstream>

namespace vesk::testing {
namespace {

constexpr char kListening[] = "vesk-sync listening on ";

} // namespace

std::string syncServerBinary() { return VESK_SYNC_BINARY; }

SyncServer::SyncServer(Options options) : m_options(options) {
  if (m_options.tls) {
    makeSelfSignedCertificate(m_folder.file("key.pem"), m_folder.file("certificate.pem"));
  }
  m_process = std::make_unique<ChildProcess>(commandLine("127.0.0.1:0"),
                                             ChildOptions{.captureOutput = true});
  const std::string line = m_process->readLine();
  if (line.rfind(kListening, 0) != 0) {
    ADD_FAILURE() << "vesk-sync did not start: " << line;
    return;
  }
  m_url = line.substr(sizeof(kListening) - 1);
}

// Runs through the shell only to send standard error to the log file.
std::vector<std::string> SyncServer::commandLine(const std::string& listen) const {
  std::string command = "exec ";
  if (m_options.descriptorLimit > 0) {
    const std::string limit = std::to_string(m_options.descriptorLimit);
    command += "prlimit --nofile=" + limit + ":" + limit + " ";
  }
  command += "'" + syncServerBinary() + "' --listen " + listen +
                        " --database '" + m_folder.file("sync.db") + "' --codes-file '" +
                        m_folder.file("codes.jsonl") + "'";
  if (m_options.requireEmailVerification) command += " --require-email-verification";
  if (m_options.requireHumanCheck) command += " --require-human-check";
  if (!m_options.smtpUrl.empty()) command += " --smtp '" + m_options.smtpUrl + "'";
  if (m_options.tls) {
    command += " --tls-certificate '" + m_folder.file("certificate.pem") + "' --tls-key '" +
               m_folder.file("key.pem") + "'";
  }
  if (m_options.clientTimeoutSeconds > 0) {
    command += " --client-timeout " + std::to_string(m_options.clientTimeoutSeconds);
  }
  command += " 2>>'" + m_folder.file("server.log") + "'";
  return {"/bin/sh", "-c", command};
}

std::string SyncServer::log() const {
  std::ifstream file(m_folder.file("server.log"));
  return std::string(std::istreambuf_iterator<char>(file), {});
}

int SyncServer::openDescriptors() const {
  const std::string folder = "/proc/" + std::to_string(m_process->pid()) + "/fd";
  GDir* entries = g_dir_open(folder.c_str(), 0, nullptr);
  if (!entries) return -1;
  int count = 0;
  while (g_dir_read_name(entries)) ++count;
  g_dir_close(entries);
  return count;
}

long SyncServer::residentKiB() const {
  std::ifstream status("/proc/" + std::to_string(m_process->pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string SyncServer::lastCodeFor(const std::string& email) const {
  std::ifstream file(m_folder.file("codes.jsonl"));
  std::string code;
  for (std::string line; std::getline(file, line);) {
    const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object() && entry.value("email", "") == email) code = entry.value("code", "");
  }
  return code;
}

void SyncServer::stop() { m_process.reset(); }

void SyncServer::start() {
  const std::string listen = m_url.substr(m_url.find("://") + 3);
  m_process = std::make_unique<ChildProcess>(commandLine(listen), ChildOptions{.captureOutput = true});
  const std::string line = m_process->readLine();
  if (line.rfind(kListening, 0) != 0) ADD_FAILURE() << "vesk-sync did not start again: " << line;
}

} // namespace vesk::testing
