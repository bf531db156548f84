// The diff shown for a dry run: hunks, context, and endings a reader can see.
#include <gtest/gtest.h>

#include "host/files/unified_diff.h"

using host::files::UnifiedDiff;

namespace {

TEST(UnifiedDiff, HunksWithContext) {
    struct Case {
        const char* what;
        // In a hunk header a count of 1 is left out, as in "+1", and an empty side is "0,0". The
        // ending is compared as part of the line, so "a\r\n" against "a\n" is a removal and an
        // addition.
        std::string before, after, expected;
    } cases[] = {
        {"equal texts", "a\nb\n", "a\nb\n", ""},
        {"one changed line", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nfive\n6\n7\n8\n",
         "--- a/f.frm\n+++ b/f.frm\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"insertion at the top", "a\nb\n", "new\na\nb\n",
         "--- a/f.frm\n+++ b/f.frm\n@@ -1,2 +1,3 @@\n+new\n a\n b\n"},
        {"insertion into an empty file", "", "new\n",
         "--- a/f.frm\n+++ b/f.frm\n@@ -0,0 +1 @@\n+new\n"},
        {"removal at the end", "a\nb\nc\n", "a\n",
         "--- a/f.frm\n+++ b/f.frm\n@@ -1,3 +1 @@\n a\n-b\n-c\n"},
        {"far apart changes make two hunks", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
         "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\ntwelve\n",
         "--- a/f.frm\n+++ b/f.frm\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"
         "@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+twelve\n"},
        {"a changed line ending shows", "a\r\nb\n", "a\nb\n",
         "--- a/f.frm\n+++ b/f.frm\n@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n"},
        {"no newline at the end", "a\nb", "a\nc",
         "--- a/f.frm\n+++ b/f.frm\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
         "\\ No newline at end of file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UnifiedDiff(c.before, c.after, "f.frm"), c.expected);
    }
}

}  // namespace
