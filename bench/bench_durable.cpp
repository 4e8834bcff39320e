// What it costs to make many results durable: one fdatasync per result (the
// dialogue's way for its one result) against all temporaries written, one
// syncfs of their file system, then the renames (the command line's way).
// 1000 files of 80 KB, the size of a 2048-row result, in a folder made in
// the working directory, so run it where the results of a batch would go.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int FILES = 1000;
constexpr std::size_t FILE_BYTES = 80 * 1024;

std::string make_folder() {
  char name[] = "bench-durable-XXXXXX";
  if (::mkdtemp(name) == nullptr) std::abort();
  return name;
}

void remove_folder(const std::string& folder) {
  for (int i = 0; i < FILES; ++i) ::unlink((folder + "/r" + std::to_string(i)).c_str());
  ::rmdir(folder.c_str());
}

int write_temporary(const std::string& folder, int i, const std::string& text) {
  const std::string name = folder + "/.t" + std::to_string(i);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  return fd;
}

void rename_into_place(const std::string& folder, int i) {
  if (::rename((folder + "/.t" + std::to_string(i)).c_str(), (folder + "/r" + std::to_string(i)).c_str()) != 0) {
    std::abort();
  }
}

void BM_FdatasyncEach(benchmark::State& state) {
  const std::string text(FILE_BYTES, '7');
  for (auto _ : state) {
    const std::string folder = make_folder();
    for (int i = 0; i < FILES; ++i) {
      const int fd = write_temporary(folder, i, text);
      if (::fdatasync(fd) != 0) std::abort();
      ::close(fd);
      rename_into_place(folder, i);
    }
    state.PauseTiming();
    remove_folder(folder);
    state.ResumeTiming();
  }
}

void BM_SyncfsOnce(benchmark::State& state) {
  const std::string text(FILE_BYTES, '7');
  for (auto _ : state) {
    const std::string folder = make_folder();
    for (int i = 0; i < FILES; ++i) ::close(write_temporary(folder, i, text));
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || ::syncfs(directory) != 0) std::abort();
    ::close(directory);
    for (int i = 0; i < FILES; ++i) rename_into_place(folder, i);
    state.PauseTiming();
    remove_folder(folder);
    state.ResumeTiming();
  }
}

// The command line's group size: one syncfs per 64 results.
void BM_SyncfsPer64(benchmark::State& state) {
  const std::string text(FILE_BYTES, '7');
  for (auto _ : state) {
    const std::string folder = make_folder();
    for (int first = 0; first < FILES; first += 64) {
      const int last = first + 64 < FILES ? first + 64 : FILES;
      for (int i = first; i < last; ++i) ::close(write_temporary(folder, i, text));
      const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (directory < 0 || ::syncfs(directory) != 0) std::abort();
      ::close(directory);
      for (int i = first; i < last; ++i) rename_into_place(folder, i);
    }
    state.PauseTiming();
    remove_folder(folder);
    state.ResumeTiming();
  }
}

// No sync at all: what the writes and renames alone cost.
void BM_NoSync(benchmark::State& state) {
  const std::string text(FILE_BYTES, '7');
  for (auto _ : state) {
    const std::string folder = make_folder();
    for (int i = 0; i < FILES; ++i) {
      ::close(write_temporary(folder, i, text));
      rename_into_place(folder, i);
    }
    state.PauseTiming();
    remove_folder(folder);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FdatasyncEach)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncfsOnce)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncfsPer64)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoSync)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
