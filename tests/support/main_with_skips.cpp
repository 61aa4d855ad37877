// The tests' main: GoogleTest's own, except that a run in which nothing
// failed but something was skipped ends with status 77, which CTest reports
// as a skipped test. A case that could not run is then never counted among
// those that passed; each one is named with its reason on a line that
// begins "SKIPPED: ".
#include <gtest/gtest.h>

#include <cstdio>

static int ReportSkips(void) {
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  int skipped = 0;
  for (int s = 0; s < run.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *run.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      if (!test.should_run() || !test.result()->Skipped()) continue;
      ++skipped;
      printf("SKIPPED: %s.%s", suite.name(), test.name());
      for (int p = 0; p < test.result()->total_part_count(); ++p) {
        const ::testing::TestPartResult& part = test.result()->GetTestPartResult(p);
        if (part.skipped() && part.message()[0] != '\0') printf(": %s", part.message());
      }
      printf("\n");
    }
  }
  return skipped;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  int skipped = ReportSkips();
  return status == 0 && skipped > 0 ? 77 : status;
}
