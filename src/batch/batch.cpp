#include "batch/batch.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/durable.hpp"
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
  bool placing = false;                  // a group is being synced and renamed
  std::vector<FileOutcome> outcomes;
  std::vector<FileState> states;
  std::vector<std::size_t> pending;  // files whose result waits for its rename
  std::size_t next_report = 0;
  int failed = 0;
};

// Makes the waiting results durable and puts them in place. The sync and
// the renames happen without the lock, so that the other threads go on
// working and filling the next group; `held` holds the lock again after.
void place_pending(Batch& batch, std::unique_lock<std::mutex>& held) {
  if (batch.pending.empty()) return;
  std::vector<std::size_t> group;
  group.swap(batch.pending);
  batch.placing = true;
  std::vector<WholeFile*> files;
  files.reserve(group.size());
  for (std::size_t index : group) files.push_back(batch.outcomes[index].pending.get());
  std::vector<int> errors(files.size());
  held.unlock();
  place_durably(files, errors);
  held.lock();
  for (std::size_t i = 0; i < group.size(); ++i) {
    FileOutcome& outcome = batch.outcomes[group[i]];
    if (errors[i] != 0) {
      const FileJob& job = batch.jobs[group[i]];
      outcome.ok = false;
      outcome.message.clear();
      fill(outcome.message, Encoding::utf8, text::cli_result_failed, Outside{job.input},
           Outside{job.result}, reason(errors[i]));
    }
    outcome.pending.reset();
    batch.states[group[i]] = FileState::final;
  }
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

void finish_file(Batch& batch, std::size_t index, FileOutcome&& outcome) {
  std::unique_lock<std::mutex> held(batch.lock);
  if (batch.report->file_worked != nullptr) batch.report->file_worked(batch.report->context, outcome.ok);
  const bool waits = outcome.ok && outcome.pending != nullptr;
  batch.outcomes[index] = std::move(outcome);
  constexpr auto GROUP = static_cast<std::size_t>(MAX_PENDING_RESULTS);
  if (waits) {
    // A full group waits for the one being placed, then is placed itself.
    while (batch.pending.size() >= GROUP) {
      if (batch.placing) {
        batch.group_placed.wait(held);
      } else {
        place_pending(batch, held);
      }
    }
    batch.states[index] = FileState::pending_rename;
    batch.pending.push_back(index);
    if (batch.pending.size() >= GROUP && !batch.placing) place_pending(batch, held);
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
    finish_file(batch, index, std::move(outcome));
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
  work_files(batch, *spaces[0]);
  for (std::thread& helper : helpers) helper.join();

  std::unique_lock<std::mutex> held(batch.lock);
  place_pending(batch, held);
  report_ready(batch);
  return batch.failed;
}

}  // namespace dorvenk
