#include "app/core/storage/json_file.h"

#include "app/core/async/completer.h"
#include "app/core/async/task_scope.h"
#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unordered_map>

namespace vesk {
namespace {

[[noreturn]] void failWrite(const std::string& path, const char* step) {
  throw StorageFailure("Vesk could not save a file on this device.",
                std::string(step) + " " + path + ": " + std::strerror(errno));
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Runs on a worker thread.
void writeAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file) failWrite(temporary, "open");
  if (::fchmod(file.get(), 0600) != 0) failWrite(temporary, "chmod");
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failWrite(temporary, "write");
    written += static_cast<std::size_t>(count);
  }
  if (::fsync(file.get()) != 0) failWrite(temporary, "flush");
  if (::close(file.release()) != 0) failWrite(temporary, "close");
  if (::rename(temporary.c_str(), path.c_str()) != 0) failWrite(path, "rename");
  // The rename itself reaches the disk with the directory.
  UniqueFd directory(::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
}

// Runs on a worker thread.
std::optional<Json> parseFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = file.tellg();
  if (!file || size < 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  file.seekg(0);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt; // also empty, blank and invalid text
  return value;
}

// Runs on a worker thread. Removes path and any temporary file a write left beside it.
void removeFile(const std::string& path) {
  for (const std::string& file : {path, path + ".tmp"}) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      throw StorageFailure("Vesk could not remove a file on this device.",
                    "remove " + file + ": " + std::strerror(errno));
    }
  }
}

// The process-wide write queue: for each path, the changes started and not yet finished (writes,
// read-change-writes, removals), run one at a time on a worker thread by a runner that the queue
// itself owns.
class WriteQueue {
public:
  using Done = Completer<std::exception_ptr>;
  using Work = std::function<void()>; // runs on a worker thread

  std::shared_ptr<Done> enqueue(std::string path, Work work) {
    auto done = std::make_shared<Done>(nullptr);
    auto [entry, fresh] = m_pending.try_emplace(path);
    entry->second.push_back(Job{std::move(work), done});
    if (fresh) m_runners.spawn(run(this, path));
    return done;
  }

private:
  struct Job {
    Work work;
    std::shared_ptr<Done> done;
  };

  static Task<void> run(WriteQueue* queue, std::string path) {
    for (;;) {
      std::deque<Job>& jobs = queue->m_pending.at(path);
      if (jobs.empty()) break;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      std::exception_ptr failure;
      try {
        co_await onWorkerThread(std::move(job.work));
      } catch (...) {
        failure = std::current_exception();
      }
      job.done->complete(failure);
    }
    queue->m_pending.erase(path);
  }

  std::unordered_map<std::string, std::deque<Job>> m_pending;
  TaskScope m_runners;
};

WriteQueue& writeQueue() {
  static auto* queue = new WriteQueue(); // lives as long as the process, never torn down
  return *queue;
}

// Queues work for path and waits for it; its failure is raised here.
Task<void> inTurn(std::string path, WriteQueue::Work work) {
  std::shared_ptr<WriteQueue::Done> done = writeQueue().enqueue(std::move(path), std::move(work));
  if (std::exception_ptr failure = co_await done->wait()) std::rethrow_exception(failure);
}

} // namespace

Task<std::optional<Json>> readJsonFile(std::string path) {
  auto parse = [path] { return parseFile(path); };
  co_return co_await onWorkerThread(std::move(parse));
}

Task<void> writeJsonFile(std::string path, Json object) {
  return writeJsonText(std::move(path), object.dump());
}

Task<void> writeJsonText(std::string path, std::string text) {
  auto write = [path, text = std::move(text)] { writeAtomically(path, text); };
  return inTurn(std::move(path), std::move(write));
}

Task<void> updateJsonFile(std::string path, std::function<void(Json&)> change) {
  auto update = [path, change = std::move(change)] {
    Json document = parseFile(path).value_or(Json::object());
    change(document);
    writeAtomically(path, document.dump());
  };
  return inTurn(std::move(path), std::move(update));
}

Task<void> removeJsonFile(std::string path) {
  auto remove = [path] { removeFile(path); };
  return inTurn(std::move(path), std::move(remove));
}

} // namespace vesk
