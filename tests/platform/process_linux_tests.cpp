// Process tests that need Linux: a child subreaper (prctl).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/lines.h"
#include "platform/process.h"
#include "process_fixture.h"

namespace {

using platform::Command;
using platform::Output;
using process_test::ProcessTest;
using process_test::shell;

TEST_F(ProcessTest, SignallingAGroupStopsChildAndGrandchildOnly) {
  // Orphaned grandchildren come to us, so their end can be observed.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  // The shell prints its background sleep's pid before it waits, so the first piped line names the
  // grandchild, which shares the child's new process group.
  Command tree = shell("sleep 30 & echo $!; wait");
  tree.out = Output::pipe();
  tree.new_process_group = true;
  auto child = platform::spawn(tree);
  ASSERT_TRUE(child.has_value());
  platform::LineReader reader(child->out);
  auto line = reader.next();
  ASSERT_TRUE(line.has_value());
  pid_t grandchild = std::stoi(*line);

  // This process leads a group of its own, so a signal sent to the child's group must leave it
  // running.
  Command outside("sleep", {"30"});
  outside.new_process_group = true;
  auto bystander = platform::spawn(outside);
  ASSERT_TRUE(bystander.has_value());

  ASSERT_TRUE(platform::signal_group(child->pid, SIGTERM).has_value());
  // A child ended by a signal gives an exit code of -1.
  EXPECT_EQ(platform::wait_exit(child->pid), -1);
  int status = 0;
  // The orphaned grandchild can be reaped here only because this process was made a subreaper, and
  // its status must show SIGTERM.
  ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // With WNOHANG, a result of 0 means the bystander has not ended.
  EXPECT_EQ(::waitpid(bystander->pid, &status, WNOHANG), 0) << "a process outside the group was hit";

  // The bystander leads its own group, so its pid serves as the group id.
  ASSERT_TRUE(platform::signal_group(bystander->pid, SIGKILL).has_value());
  EXPECT_EQ(platform::wait_exit(bystander->pid), -1);
  ::close(child->out);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
