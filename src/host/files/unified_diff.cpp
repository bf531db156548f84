/*
 * Builds a unified diff in two stages. Script lines up the two lists of lines and returns Equal,
 * Delete and Insert steps that cover both texts from the first line to the last. UnifiedDiff then
 * cuts these steps into hunks, with Range writing the positions and Emit the lines. A step carries
 * an index into both texts, even into the one it takes no line from, because a hunk's start is
 * read from its first step.
 */
#include "host/files/unified_diff.h"

#include <algorithm>
#include <vector>

#include "formfile/text.h"

namespace host::files {

namespace {

using formfile::Line;

enum class Op { Equal, Delete, Insert };

struct Step {
    Op op;
    std::size_t a;  // index into before (Equal, Delete)
    std::size_t b;  // index into after (Equal, Insert)
};

// The longest common subsequence of the lines that differ. Saves change few lines, so the
// common head and tail are taken off first; a huge middle is shown as replaced whole.
std::vector<Step> Script(const std::vector<Line>& a, const std::vector<Line>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // The tail may not reach into the head, or a line would count twice: for A A against A the
    // head is 1 and the tail 0, which leaves one line to delete.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

    std::vector<Step> steps;
    for (std::size_t i = 0; i < head; ++i) steps.push_back({Op::Equal, i, i});
    // 16,777,216 cells of four bytes, 64 MiB at most. A middle of 4095 by 4095 lines just fits.
    constexpr std::size_t kMaxTable = 16u << 20;
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMaxTable) {
        std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
        // at(i, j) is the length of the longest common subsequence of what remains from i and j.
        // The extra row and column stay 0 and stand for an exhausted side, which is why the table
        // is filled backwards.
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
            return lcs[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                                      : std::max(at(i + 1, j), at(i, j + 1));
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                steps.push_back({Op::Equal, head + i++, head + j++});
            } else if (j < m && (i == n || at(i, j + 1) > at(i + 1, j))) {
                steps.push_back({Op::Insert, head + i, head + j++});
            } else {
                steps.push_back({Op::Delete, head + i++, head + j});
            }
        }
    } else {
        // Also taken when one side of the middle is empty; then only one of these loops runs.
        for (std::size_t i = 0; i < n; ++i) steps.push_back({Op::Delete, head + i, head});
        for (std::size_t j = 0; j < m; ++j) steps.push_back({Op::Insert, head + n, head + j});
    }
    for (std::size_t k = 0; k < tail; ++k) steps.push_back({Op::Equal, head + n + k, head + m + k});
    return steps;
}

// The line keeps its own terminator, so a CRLF line stays CRLF in the diff although the headers
// end in LF.
void Emit(std::string& out, char mark, const Line& line) {
    out += mark;
    out += line.text;
    if (line.eol.empty()) {
        out += "\n\\ No newline at end of file\n";
    } else {
        out += line.eol;
    }
}

// start counts from 0 and is written from 1, and a count of 1 is left out: (4, 3) gives 5,3 and
// (4, 1) gives 5, while (4, 0) gives 4,0.
std::string Range(std::size_t start, std::size_t count) {
    // diff(1) names the line before an empty range.
    std::string out = std::to_string(count == 0 ? start : start + 1);
    if (count != 1) out += "," + std::to_string(count);
    return out;
}

}  // namespace

std::string UnifiedDiff(const std::string& before, const std::string& after,
                        const std::string& name) {
    if (before == after) return {};
    std::vector<Line> a = formfile::SplitLines(before), b = formfile::SplitLines(after);
    std::vector<Step> steps = Script(a, b);
    constexpr std::size_t kContext = 3;

    std::string out = "--- a/" + name + "\n+++ b/" + name + "\n";
    std::size_t k = 0;
    while (k < steps.size()) {
        while (k < steps.size() && steps[k].op == Op::Equal) ++k;
        if (k == steps.size()) break;
        std::size_t first = k >= kContext ? k - kContext : 0;
        // Extend while the next change is within two contexts of the last one.
        std::size_t last = k;
        // Six equal lines between two changes keep them in one hunk; seven end it. Three lines
        // then follow the first change and three precede the next, with one left out, so hunks do
        // not overlap.
        for (std::size_t j = k; j < steps.size(); ++j) {
            if (steps[j].op != Op::Equal) {
                last = j;
            } else if (j - last > 2 * kContext) {
                break;
            }
        }
        std::size_t end = std::min(steps.size(), last + 1 + kContext);
        std::size_t aStart = steps[first].a, bStart = steps[first].b, aCount = 0, bCount = 0;
        for (std::size_t j = first; j < end; ++j) {
            if (steps[j].op != Op::Insert) ++aCount;
            if (steps[j].op != Op::Delete) ++bCount;
        }
        out += "@@ -" + Range(aStart, aCount) + " +" + Range(bStart, bCount) + " @@\n";
        for (std::size_t j = first; j < end; ++j) {
            const Step& s = steps[j];
            if (s.op == Op::Equal) Emit(out, ' ', a[s.a]);
            if (s.op == Op::Delete) Emit(out, '-', a[s.a]);
            if (s.op == Op::Insert) Emit(out, '+', b[s.b]);
        }
        k = end;
    }
    return out;
}

}  // namespace host::files
