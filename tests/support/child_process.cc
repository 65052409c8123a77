#include "tests/support/child_process.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vesk::testing {

void requireProgram(const std::string& program, const std::string& package) {
  gchar* found = g_find_program_in_path(program.c_str());
  const bool present = found != nullptr;
  g_free(found);
  if (!present) {
    throw std::runtime_error(program + " is missing: install the Debian package " + package +
                             " (scripts/install-deps does).");
  }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  auto flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE);
  if (options.captureOutput) flags = GSubprocessFlags(flags | G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  if (options.silenceErrors) flags = GSubprocessFlags(flags | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  auto launcher = ObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(flags));
  for (const auto& [name, value] : options.environment) {
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  }
  std::vector<const gchar*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  m_process = ObjectPtr<GSubprocess>::adopt(
      g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
  if (!m_process) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("could not start " + argv.front() + ": " + message);
  }
  GOutputStream* input = g_subprocess_get_stdin_pipe(m_process.get());
  if (!options.standardInput.empty()) {
    g_output_stream_write_all(input, options.standardInput.data(), options.standardInput.size(),
                              nullptr, nullptr, nullptr);
  }
  g_output_stream_close(input, nullptr, nullptr);
  if (options.captureOutput) {
    m_output = ObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process.get())));
  }
}

ChildProcess::~ChildProcess() { terminate(); }

int ChildProcess::pid() const {
  const gchar* id = m_process ? g_subprocess_get_identifier(m_process.get()) : nullptr;
  return id ? std::atoi(id) : 0;
}

std::string ChildProcess::readLine() {
  if (!m_output) return {};
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line(m_output.get(), &length, nullptr, nullptr);
  std::string text = line ? std::string(line, length) : std::string();
  g_free(line);
  return text;
}

void ChildProcess::terminate() {
  if (!m_process) return;
  g_subprocess_send_signal(m_process.get(), SIGTERM);
  g_subprocess_wait(m_process.get(), nullptr, nullptr);
  m_process = {};
}

void ChildProcess::detach() {
  m_output = {};
  m_process = {};
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace vesk::testing
