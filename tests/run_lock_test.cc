#include "run_lock.h"

#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "file_errors.h"

namespace {

using e2e::TempDir;

long elapsed_ms(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// A second lock on the directory waits for the first: it gives up when
// the wait runs out, and takes the lock the moment it is freed.
TEST(RunLockTest, SecondRunWaitsAndGivesUpInTime) {
  TempDir dir;
  int held = -1;
  int error = 0;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, held, error));
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int second = -1;
  EXPECT_FALSE(lock_directory(dir.path.c_str(), 200, second, error));
  EXPECT_EQ(error, kErrorLockTimeout);
  EXPECT_GE(elapsed_ms(start), 200);
  EXPECT_LT(elapsed_ms(start), 2000);
  EXPECT_EQ(second, -1);

  pid_t child = fork();
  if (child == 0) {
    usleep(100000);
    _exit(0);  // ends holding a copy of the lock, which goes with it
  }
  close(held);  // the child's copy still holds it
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_TRUE(lock_directory(dir.path.c_str(), 5000, second, error));
  EXPECT_LT(elapsed_ms(start), 2000);
  // The wait leaves no timer running that could end the run later.
  itimerval timer;
  ASSERT_EQ(getitimer(ITIMER_REAL, &timer), 0);
  EXPECT_EQ(timer.it_value.tv_sec, 0);
  EXPECT_EQ(timer.it_value.tv_usec, 0);
  waitpid(child, nullptr, 0);
  close(second);
}

}  // namespace
