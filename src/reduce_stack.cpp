// Stack reduction. The exact method (1 to 15 entries) finds a properly nested
// matching with the fewest unmatched entries; the greedy method (16 to 1000)
// removes the closest pair first.
//
// The exact method is defined by two mutually recursive functions S (segment)
// and T (unit) with first-minimum tie-breaking and a replay that rewrites the
// marks of the chosen decomposition. Their results depend on the segment only,
// so the production version computes the same S and T values bottom-up over
// all segments (O(n^3), the pair answers cached in a matrix) and then walks
// the chosen decompositions once to set the marks. The plain recursion is kept
// as reduce_stack_reference.
#include "src/reduce_stack.hpp"

namespace zorvet {

namespace {

constexpr int impossible = 16;  // cost bound: 16 or more means impossible

using Pair_Test = int (*)(int, int);
using Reporter = void (*)(int);

// Working storage of both methods. Exact method: map[i] is the mark of entry
// i (1 unmatched, 0 matched). Greedy method: the entries still in play.
int map[max_reduce_entries];
int map_size = 0;

// ---------------------------------------------------------------- reference

Pair_Test reference_pair = nullptr;

int reference_S(int a, int count);

int reference_T(int a, int len) {
    if (len == 1) {
        map[a] = 1;
        return 1;
    }
    if (len <= 0) return impossible;
    if (reference_pair(a, a + len - 1) == 0) return impossible;
    int inside = len == 2 ? 0 : reference_S(a + 1, len - 2);
    if (inside >= impossible) return impossible;
    map[a] = 0;
    map[a + len - 1] = 0;
    return inside;
}

int reference_S(int a, int count) {
    if (count <= 0) return impossible;
    int best = 0;
    int best_i = 0;
    for (int i = 1; i <= count; ++i) {
        int cost = reference_T(a, i);
        if (i < count) cost += reference_S(a + i, count - i);
        if (i == 1 || cost < best) {
            best = cost;
            best_i = i;
        }
    }
    if (best >= impossible) return impossible;
    // Replay: rewrites every mark of the segment for the chosen decomposition.
    reference_T(a, best_i);
    if (best_i < count) reference_S(a + best_i, count - best_i);
    return best;
}

void exact_reference(int n, Pair_Test pair, Reporter report) {
    reference_pair = pair;
    reference_S(0, n);
    for (int i = 0; i < n; ++i)
        if (map[i] == 1) report(i);
}

// --------------------------------------------------------------- production

constexpr int m = max_exact_entries;

bool pairs[m][m];        // pairs[i][j], i < j: the answer of pair(i, j)
int s_cost[m][m + 1];    // s_cost[a][count]: S(a, count)
int s_choice[m][m + 1];  // s_choice[a][count]: the winning length of the first unit

// T(a, len) for len >= 1, from the S values of shorter segments.
int unit_cost(int a, int len) {
    if (len == 1) return 1;
    if (!pairs[a][a + len - 1]) return impossible;
    if (len == 2) return 0;
    int inside = s_cost[a + 1][len - 2];
    return inside >= impossible ? impossible : inside;
}

void mark_segment(int a, int count);

void mark_unit(int a, int len) {
    if (len == 1) {
        map[a] = 1;
        return;
    }
    map[a] = 0;
    map[a + len - 1] = 0;
    if (len > 2) mark_segment(a + 1, len - 2);
}

void mark_segment(int a, int count) {
    int i = s_choice[a][count];
    mark_unit(a, i);
    if (i < count) mark_segment(a + i, count - i);
}

void exact(int n, Pair_Test pair, Reporter report) {
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) pairs[i][j] = pair(i, j) != 0;
    for (int count = 1; count <= n; ++count) {
        for (int a = 0; a + count <= n; ++a) {
            int best = 0;
            int best_i = 0;
            for (int i = 1; i <= count; ++i) {
                int cost = unit_cost(a, i);
                if (i < count) cost += s_cost[a + i][count - i];
                if (i == 1 || cost < best) {
                    best = cost;
                    best_i = i;
                }
            }
            s_cost[a][count] = best >= impossible ? impossible : best;
            s_choice[a][count] = best_i;
        }
    }
    // With at most 15 entries leaving all unmatched costs n < 16, so the whole
    // stack always has a decomposition.
    mark_segment(0, n);
    for (int i = 0; i < n; ++i)
        if (map[i] == 1) report(i);
}

// ------------------------------------------------------------------- greedy

void greedy(int n, Pair_Test pair, Reporter report) {
    for (int i = 0; i < n; ++i) map[i] = i;
    map_size = n;
    for (;;) {
        // The hit with the smallest gap, the lowest opener on equal gaps. Once
        // a hit with gap d is known, a later opener can only win with a gap
        // below d, so its search stops there (same result, fewer tests).
        int best_k = -1;
        int best_d = 0;
        for (int k = 0; k + 1 < map_size; ++k) {
            int end = best_k < 0 ? map_size : k + 1 + best_d;
            if (end > map_size) end = map_size;
            for (int l = k + 1; l < end; ++l) {
                if (pair(map[k], map[l]) != 0) {
                    best_k = k;
                    best_d = l - k - 1;
                    break;
                }
            }
            if (best_k >= 0 && best_d == 0) break;  // nothing later beats gap 0
        }
        if (best_k < 0) {
            for (int i = 0; i < map_size; ++i) report(map[i]);
            map_size = 0;
            return;
        }
        // The opener and the closer go silently, the d entries between them
        // are reported; all d + 2 leave the list.
        for (int i = best_k + 1; i <= best_k + best_d; ++i) report(map[i]);
        int removed = best_d + 2;
        for (int i = best_k; i + removed < map_size; ++i) map[i] = map[i + removed];
        map_size -= removed;
    }
}

void reduce(int n, Pair_Test pair, Reporter report, bool reference) {
    if (n > max_reduce_entries) n = max_reduce_entries;
    if (n <= 0) return;
    if (n <= max_exact_entries) {
        if (reference)
            exact_reference(n, pair, report);
        else
            exact(n, pair, report);
    } else {
        greedy(n, pair, report);
    }
}

}  // namespace

void reduce_stack(int n, int (*pair)(int i, int j), void (*report)(int i)) {
    reduce(n, pair, report, false);
}

void reduce_stack_reference(int n, int (*pair)(int i, int j), void (*report)(int i)) {
    reduce(n, pair, report, true);
}

}  // namespace zorvet
