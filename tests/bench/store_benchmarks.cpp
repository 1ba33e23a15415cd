// What a change of the shared ad store costs: one transaction on a full
// store with no other door, and eight doors saving at once, with the
// longest wait for the lock and the ads lost.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "data/ad_store_file.h"
#include "data/store_lock.h"
#include "door/store_changes.h"
#include "fake_host.h"
#include "full_store.h"
#include "temp_dir.h"

namespace zelphoria::bench {
namespace {

using testing::FakeDoor;
using testing::TempDir;
using testing::TodayAsDoorWritesIt;

// A door with its tables loaded, as the start-up leaves them.
void LoadDoor(FakeDoor& door) {
  door.clock.today = TodayAsDoorWritesIt();
  LoadTables(door.context, door.files);
}

// One transaction on the full store (400 ads, 67784 bytes) with no other
// door: lock, look at the file (its own last save, so not read again), one
// change, atomic save with its flushes.
// The change alternates between taking the last ad of category 1 out and
// putting it back, so every transaction saves.
void BM_StoreTransaction(benchmark::State& state) {
  TempDir node;
  const std::string today = TodayAsDoorWritesIt();
  WriteFullNodeDirectory(node.path(), today);
  FakeDoor door(node.path());
  LoadDoor(door);
  const Ad last = door.context.ads.category(1).slot(maxAdsPerCategory);
  const auto toggle = [&](AdStore& store, int) {
    AdCategory& ads = store.category(1);
    if (ads.adCount == maxAdsPerCategory) {
      ads.slot(ads.adCount--) = Ad{};
    } else {
      ads.slot(++ads.adCount) = last;
    }
    return true;
  };
  state.counters["store_bytes"] =
      static_cast<double>(std::filesystem::file_size(node.path() / adStoreFileName));
  double longestWait = 0;
  for (auto _ : state) {
    longestWait = std::max(longestWait, ChangeAdStore(door.context, toggle).lockWaitSeconds);
  }
  state.counters["lock_wait_us_longest"] = longestWait * 1e6;
}
BENCHMARK(BM_StoreTransaction)->Unit(benchmark::kMillisecond);

// The atomic save alone, of the same full store with the same toggle, for
// the cost of a transaction beyond the save it makes.
void BM_StoreSaveAlone(benchmark::State& state) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  FakeDoor door(node.path());
  LoadDoor(door);
  AdStore store = door.context.ads;
  const Ad last = store.category(1).slot(maxAdsPerCategory);
  for (auto _ : state) {
    AdCategory& ads = store.category(1);
    if (ads.adCount == maxAdsPerCategory) {
      ads.slot(ads.adCount--) = Ad{};
    } else {
      ads.slot(++ads.adCount) = last;
    }
    SaveAdStore(door.files, door.context.categories, store);
  }
}
BENCHMARK(BM_StoreSaveAlone)->Unit(benchmark::kMillisecond);

// Taking and letting go of the store's lock alone (the lock file and the
// store's own file), on the full store, for what the lock adds to a change.
void BM_StoreLockAlone(benchmark::State& state) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  const std::filesystem::path store = NodeDirectory(node.path()).RealPath(adStoreFileName);
  for (auto _ : state) {
    const StoreLock lock(SystemFiles(), store, storeLockTimeoutSeconds);
    benchmark::DoNotOptimize(lock.waitedSeconds());
  }
}
BENCHMARK(BM_StoreLockAlone)->Unit(benchmark::kMicrosecond);

// What one door reports for each of its saves.
struct SaveReport {
  bool stored = false;
  bool failed = false;
  double lockWaitSeconds = 0;
};

// Node `node`'s door: at each byte from `go`, one new ad, in a transaction
// of its own, into the next category in turn; a report for each on `done`.
void RunSavingDoor(const std::filesystem::path& directory, int node, int saves, int go, int done) {
  FakeDoor door(directory);
  LoadDoor(door);
  const std::string author = "Node" + std::to_string(node) + " Caller";
  for (int k = 0; k < saves; ++k) {
    char byte = 0;
    if (read(go, &byte, 1) != 1) return;
    const int category = 1 + (node + k) % door.context.categories.categoryCount;
    const Ad ad = FullAd(author, std::to_string(k), door.clock.today);
    SaveReport report;
    try {
      const StoreChange change = ChangeAdStore(door.context, [&](AdStore& store, int) {
        AdCategory& into = store.category(category);
        if (into.adCount >= maxAdsPerCategory) return false;
        into.slot(++into.adCount) = ad;
        return true;
      });
      report = {change.applied, false, change.lockWaitSeconds};
    } catch (...) {
      report.failed = true;
    }
    if (write(done, &report, sizeof report) != sizeof report) return;
  }
}

// Eight doors, each a process of its own, on one store of eight empty
// categories. In each of 40 rounds all eight save a new ad at the same
// moment (320 ads in all). Reports the longest wait for the lock of any
// door and the ads lost: stored by a door but not in the store at the end.
void BM_EightDoorsSavingAtOnce(benchmark::State& state) {
  constexpr int doors = 8;
  constexpr int rounds = 40;
  double longestWait = 0;
  double waitSum = 0;
  double elapsedSum = 0;
  int lost = 0;
  int stored = 0;
  for (auto _ : state) {
    TempDir node;
    WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt(), 0);
    SaveAdStore(NodeDirectory(node.path()), FullCategories(), AdStore{});
    struct Child {
      pid_t pid;
      int go;    // a byte starts its next save
      int done;  // its report on that save
    };
    std::vector<Child> children;
    for (int n = 1; n <= doors; ++n) {
      int go[2];
      int done[2];
      if (pipe2(go, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) break;
      const pid_t pid = fork();
      if (pid == 0) {
        RunSavingDoor(node.path(), n, rounds, go[0], done[1]);
        _exit(0);
      }
      close(go[0]);
      close(done[1]);
      children.push_back({pid, go[1], done[0]});
    }
    stored = 0;
    bool failed = children.size() != doors;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds && !failed; ++round) {
      for (const Child& child : children) failed = failed || write(child.go, "g", 1) != 1;
      for (const Child& child : children) {
        SaveReport report;
        if (failed || read(child.done, &report, sizeof report) != sizeof report || report.failed) {
          failed = true;
          break;
        }
        stored += report.stored ? 1 : 0;
        longestWait = std::max(longestWait, report.lockWaitSeconds);
        waitSum += report.lockWaitSeconds;
      }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    elapsedSum += elapsed;
    for (const Child& child : children) {
      if (failed) kill(child.pid, SIGKILL);
      close(child.go);
      close(child.done);
      waitpid(child.pid, nullptr, 0);
    }
    if (failed) {
      state.SkipWithError("a door failed");
      break;
    }
    AdStore after;
    const CategoryTable categories = FullCategories();
    if (LoadAdStore(NodeDirectory(node.path()), categories, after) != LoadResult::loaded) {
      state.SkipWithError("the store did not load");
    }
    int present = 0;
    for (int c = 1; c <= categories.categoryCount; ++c) present += after.category(c).adCount;
    lost += stored - present;
  }
  const double saves =
      static_cast<double>(doors * rounds) * static_cast<double>(state.iterations());
  state.counters["doors"] = doors;
  state.counters["ads_stored"] = stored;
  state.counters["ads_lost"] = lost;
  state.counters["lock_wait_ms_longest"] = longestWait * 1000.0;
  state.counters["lock_wait_ms_mean"] = waitSum * 1000.0 / saves;
  state.counters["ms_per_round"] =
      elapsedSum * 1000.0 / (rounds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EightDoorsSavingAtOnce)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelphoria::bench
