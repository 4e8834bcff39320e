#include "batch/batch.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/durable.hpp"
#include "files/text_file.hpp"
#include "files/whole_file.hpp"
#include "text/messages.hpp"
#include "process/run_files.hpp"

namespace dorvenk {
namespace {

// Temporary files at most at once: one being written by each thread, a group
// being made durable and the next group filling meanwhile.
static_assert(MAX_JOBS + 2 * MAX_PENDING_RESULTS <= MAX_RUN_FILES,
              "every temporary file of a batch must be removable at a signal");

enum class FileState : unsigned char { waiting, pending_rename, final };

// What the threads share; every member below `lock` is guarded by it.
struct Batch {
  std::span<const FileJob> jobs;
  const Method* method;
  const LogTarget* log;
  const BatchReport* report;
  std::atomic<std::size_t> next_job{0};

  std::mutex lock;
  std::condition_variable group_placed;  // a group's sync and renames ended
  std::condition_variable group_ready;   // a group waits for the placing thread
  bool placing = false;                  // a group is being synced and renamed
  bool placer = false;                   // a thread of its own places the groups
  bool no_more_groups = false;           // the workers are done; the placer ends
  std::vector<std::size_t> handed;       // the group handed to the placer
  std::vector<FileOutcome> outcomes;
  std::vector<FileState> states;
  std::vector<std::size_t> pending;  // files whose result waits for its rename
  std::size_t next_report = 0;
  int failed = 0;
};

// Makes a group of results durable and puts each in place, then records
// every outcome of the group as final. The sync and the renames happen
// without the lock, so that the workers go on working and filling the next
// group; `held` holds the lock again after.
void place_group(Batch& batch, const std::vector<std::size_t>& group, std::unique_lock<std::mutex>& held) {
  std::vector<int> errors;
  try {
    std::vector<WholeFile*> files;
    files.reserve(group.size());
    errors.resize(group.size());
    for (std::size_t index : group) files.push_back(batch.outcomes[index].pending.get());
    held.unlock();
    try {
      place_durably(files, errors);
    } catch (const std::bad_alloc&) {
      errors.clear();
    }
    held.lock();
  } catch (const std::bad_alloc&) {
    errors.clear();
  }
  // Without memory to sync a group, each of its temporaries still waiting is
  // removed and its name keeps what it held.
  const bool synced = errors.size() == group.size();
  for (std::size_t i = 0; i < group.size(); ++i) {
    FileOutcome& outcome = batch.outcomes[group[i]];
    if (!synced) discard_whole(*outcome.pending);
    const int error = synced ? errors[i] : ENOMEM;
    if (error != 0) {
      const FileJob& job = batch.jobs[group[i]];
      outcome.ok = false;
      outcome.message.clear();
      fill(outcome.message, Encoding::utf8, text::cli_result_failed, Outside{job.input},
           Outside{job.result}, reason(error));
    }
    outcome.pending.reset();
    batch.states[group[i]] = FileState::final;
  }
}

// Places the waiting results in the calling thread, when no placing thread
// could be started, and the last group after the workers ended.
void place_pending(Batch& batch, std::unique_lock<std::mutex>& held) {
  if (batch.pending.empty()) return;
  std::vector<std::size_t> group;
  group.swap(batch.pending);
  batch.placing = true;
  place_group(batch, group, held);
  batch.placing = false;
  batch.group_placed.notify_all();
}

// Hands over every outcome that is final, in the order of the files.
void report_ready(Batch& batch) {
  while (batch.next_report < batch.jobs.size() && batch.states[batch.next_report] == FileState::final) {
    FileOutcome& outcome = batch.outcomes[batch.next_report];
    append_log_record(batch.jobs[batch.next_report], *batch.method, *batch.log, outcome);
    if (!outcome.ok) ++batch.failed;
    batch.report->file_done(batch.report->context, batch.jobs[batch.next_report], outcome);
    outcome = FileOutcome();  // its strings are no longer needed
    ++batch.next_report;
  }
}

// Memory that runs out where an outcome cannot be kept (while placing a
// group or handing an outcome over) ends the whole run, as the command line
// ends it for want of memory: what the run made is removed, the message
// said, status 1. Never an exception out of a thread, which would abort.
[[noreturn]] void end_batch_out_of_memory() {
  remove_remembered_files();
  static_assert(text::cli_no_memory.ascii() && text::cli_no_memory.count() == 0,
                "written as it stands, with nothing to allocate");
  const std::string_view message = text::cli_no_memory.source();
  (void)write_all(STDERR_FILENO, message.data(), message.size());
  std::_Exit(1);
}

// A group is being placed, or waits for the placing thread to take it.
bool placing_busy(const Batch& batch) { return batch.placing || !batch.handed.empty(); }

// Hands the full group over to the placing thread, or places it here when
// there is none.
void hand_over(Batch& batch, std::unique_lock<std::mutex>& held) {
  if (!batch.placer) {
    place_pending(batch, held);
    return;
  }
  batch.handed.swap(batch.pending);
  batch.group_ready.notify_one();
}

// The placing thread: syncs and renames each group handed to it while the
// workers go on, so that no worker waits for a sync it does not need.
void place_groups(Batch& batch) {
  try {
    std::unique_lock<std::mutex> held(batch.lock);
    for (;;) {
      batch.group_ready.wait(held, [&batch] { return !batch.handed.empty() || batch.no_more_groups; });
      if (batch.handed.empty()) return;
      std::vector<std::size_t> group;
      group.swap(batch.handed);
      batch.placing = true;
      place_group(batch, group, held);
      batch.placing = false;
      report_ready(batch);
      batch.group_placed.notify_all();
    }
  } catch (const std::exception&) {
    end_batch_out_of_memory();
  }
}

void finish_file(Batch& batch, std::size_t index, FileOutcome&& outcome) {
  std::unique_lock<std::mutex> held(batch.lock);
  if (batch.report->file_worked != nullptr) batch.report->file_worked(batch.report->context, outcome.ok);
  const bool waits = outcome.ok && outcome.pending != nullptr;
  batch.outcomes[index] = std::move(outcome);
  constexpr auto GROUP = static_cast<std::size_t>(MAX_PENDING_RESULTS);
  if (waits) {
    // A full group waits for the one being placed, then is handed over
    // itself: no more than two groups wait at once.
    while (batch.pending.size() >= GROUP) {
      if (placing_busy(batch)) {
        batch.group_placed.wait(held);
      } else {
        hand_over(batch, held);
      }
    }
    batch.states[index] = FileState::pending_rename;
    batch.pending.push_back(index);
    if (batch.pending.size() >= GROUP && !placing_busy(batch)) hand_over(batch, held);
  } else {
    batch.states[index] = FileState::final;
  }
  report_ready(batch);
}

void work_files(Batch& batch, WorkSpace& work) {
  for (;;) {
    const std::size_t index = batch.next_job.fetch_add(1);
    if (index >= batch.jobs.size()) return;
    FileOutcome outcome;
    try {
      outcome = work_file(batch.jobs[index], *batch.method, work);
    } catch (const std::exception&) {
      // Out of memory, or a string that could not grow: this file fails,
      // the others go on.
      outcome = FileOutcome();
      fill(outcome.message, Encoding::utf8, text::cli_file_no_memory, Outside{batch.jobs[index].input});
    }
    try {
      finish_file(batch, index, std::move(outcome));
    } catch (const std::exception&) {
      end_batch_out_of_memory();
    }
  }
}

}  // namespace

int run_batch(std::span<const FileJob> jobs, const Method& method, const LogTarget& log, int threads,
              const BatchReport& report, bool& out_of_memory) {
  out_of_memory = false;
  Batch batch;
  batch.jobs = jobs;
  batch.method = &method;
  batch.log = &log;
  batch.report = &report;
  batch.outcomes.resize(jobs.size());
  batch.states.assign(jobs.size(), FileState::waiting);

  // Temporaries that killed runs left in a result directory, once each.
  std::set<std::string> directories;
  for (const FileJob& job : jobs) {
    if (job.result == "-" || !job.refusal.empty()) continue;
    const std::size_t slash = job.result.rfind('/');
    directories.insert(slash == std::string::npos ? std::string() : job.result.substr(0, slash + 1));
  }
  for (const std::string& directory : directories) remove_stale_temporaries(directory);

  const auto wanted = static_cast<std::size_t>(threads < 1 ? 1 : threads);
  const std::size_t count = std::min(wanted, std::max<std::size_t>(jobs.size(), 1));
  // Each thread's storage first: a thread that cannot have it is not started.
  std::vector<std::unique_ptr<WorkSpace>> spaces;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      spaces.push_back(make_work_space(method));
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (spaces.empty()) {
    out_of_memory = true;
    return static_cast<int>(jobs.size());
  }
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < spaces.size(); ++i) {
    try {
      helpers.emplace_back(work_files, std::ref(batch), std::ref(*spaces[i]));
    } catch (const std::exception&) {
      break;  // fewer threads do the same work
    }
  }
  // A thread of its own syncs and renames the groups; without one, the
  // worker that fills a group places it.
  std::thread placer;
  if (jobs.size() > 1) {
    try {
      placer = std::thread(place_groups, std::ref(batch));
      batch.placer = true;
    } catch (const std::exception&) {
    }
  }
  work_files(batch, *spaces[0]);
  for (std::thread& helper : helpers) helper.join();

  {
    std::unique_lock<std::mutex> held(batch.lock);
    while (!batch.pending.empty()) {
      if (placing_busy(batch)) {
        batch.group_placed.wait(held);
      } else {
        hand_over(batch, held);
      }
    }
    batch.no_more_groups = true;
  }
  batch.group_ready.notify_all();
  if (placer.joinable()) placer.join();
  std::unique_lock<std::mutex> held(batch.lock);
  report_ready(batch);
  return batch.failed;
}

}  // namespace dorvenk
