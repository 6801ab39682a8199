/* Tests of the function-memory arenas, the work arrays, the array order
 * conversions and the string helpers. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "zun.h"
#include "zun_array_none.h"
#include "zun_dyn_mem.h"
#include "zun_global.h"
#include "zun_work_array.h"

namespace {

// Default size of a test arena. The tests compare block_size with exact multiples of it, which
// works because the arena uses the requested size unchanged and grows by doubling.
constexpr size_t MiB = 1048576;

// Lets a unique_ptr own an arena, so it is destroyed even when a failed ASSERT returns from the
// test early.
struct arena_deleter {
    void operator()(zun_dynamic_function_memory_t* mem) const {
        zun_dynamic_function_pool_destroy(mem);
    }
};
using arena_ptr = std::unique_ptr<zun_dynamic_function_memory_t, arena_deleter>;

arena_ptr make_arena(size_t size = MiB) {
    return arena_ptr(zun_dynamic_function_pool_create(size));
}

// Takes a mark the way a function does on entry. The init call records the current position, and
// it is also the moment when overflow blocks left by released marks are trimmed or the main block
// is grown. Tests that build the record by hand skip that step and let the first allocation set
// the mark.
zun_local_dynamic_function_memory_t mark_in(zun_dynamic_function_memory_t* mem) {
    zun_local_dynamic_function_memory_t mark = {mem, nullptr, 0};
    zun_dynamic_function_init(&mark);
    return mark;
}

// Tells memory in the main block from a separate overflow block. The range is half open, so for an
// arena of size 0 the answer is false for every pointer.
bool in_main_block(const zun_dynamic_function_memory_t* mem, const void* p) {
    const char* c = static_cast<const char*>(p);
    return c >= mem->start_pos && c < mem->start_pos + mem->block_size;
}

// Compares bytes, which also serves for the double and int buffers below, since 0.0 and 0 are
// stored as zero bytes. An empty range counts as zero.
bool all_zero(const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (c[i] != 0) return false;
    return true;
}

/* A zero-filled instance that owns one arena and is current while it lives. */
struct current_instance {
    zun_t zun{};
    arena_ptr arena = make_arena();
    current_instance() {
        zun.dyn_fcn_mem = arena.get();
        zun_set_current(&zun);
    }
    // The destructor body runs before the members are destroyed, so the current-instance pointer
    // is cleared while the arena it leads to still exists.
    ~current_instance() { zun_set_current(nullptr); }
};

}  // namespace

TEST(DynamicFunctionMemory, FreshArenaIsZeroedAndStacksAllocationsContiguously) {
    arena_ptr mem = make_arena();
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->block_size, MiB);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);
    EXPECT_EQ(mem->start_pos, static_cast<char*>(mem->memory_block));
    EXPECT_EQ(mem->nbr_trailing_memory, 0u);
    EXPECT_EQ(mem->trailing_memory, nullptr);
    EXPECT_TRUE(all_zero(mem->start_pos, MiB));

    // This mark starts with a null position and no init call. The first allocation fills it in,
    // which is why the release below can rewind to the start of the block.
    zun_local_dynamic_function_memory_t mark = {mem.get(), nullptr, 0};
    char* p1 = static_cast<char*>(zun_dynamic_function_pool_alloc(&mark, 8, 0));
    char* p2 = static_cast<char*>(zun_dynamic_function_pool_alloc(&mark, 8, 0));
    EXPECT_EQ(p1, mem->start_pos);
    EXPECT_EQ(p2 - p1, 8);
    zun_dynamic_function_free(&mark);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);

    // Releasing only moves the position back, so the same address is handed out again and p1 must
    // not be used as separate storage after the free.
    zun_local_dynamic_function_memory_t again = {mem.get(), nullptr, 0};
    EXPECT_EQ(zun_dynamic_function_pool_alloc(&again, 8, 0), p1);
    zun_dynamic_function_free(&again);
}

TEST(DynamicFunctionMemory, ReuseKeepsOldBytesUnlessResetIsRequested) {
    arena_ptr mem = make_arena();
    zun_local_dynamic_function_memory_t first = mark_in(mem.get());
    auto* p = static_cast<unsigned char*>(zun_dynamic_function_pool_alloc(&first, 16, 0));
    std::memset(p, 0xAB, 16);
    zun_dynamic_function_free(&first);

    // With a last argument of 0 the allocation does not clear anything: the 0xAB bytes of the
    // released mark are still there. Callers that need zeros have to pass 1, as the third mark
    // does.
    zun_local_dynamic_function_memory_t kept = mark_in(mem.get());
    EXPECT_EQ(zun_dynamic_function_pool_alloc(&kept, 16, 0), p);
    EXPECT_EQ(p[15], 0xAB);
    zun_dynamic_function_free(&kept);

    zun_local_dynamic_function_memory_t reset = mark_in(mem.get());
    EXPECT_EQ(zun_dynamic_function_pool_alloc(&reset, 16, 1), p);
    EXPECT_TRUE(all_zero(p, 16));
    zun_dynamic_function_free(&reset);
}

TEST(DynamicFunctionMemory, OddSizesKeepLaterAllocationsEightByteAligned) {
    arena_ptr mem = make_arena();
    zun_local_dynamic_function_memory_t mark = mark_in(mem.get());
    char* s = static_cast<char*>(zun_dynamic_function_pool_alloc(&mark, 5, 0));
    char* d = static_cast<char*>(zun_dynamic_function_pool_alloc(&mark, sizeof(double), 0));
    // The 5-byte request moves the position by 8, leaving 3 bytes of padding, so the double that
    // follows is aligned.
    EXPECT_EQ(d - s, 8);
    zun_dynamic_function_free(&mark);
}

TEST(DynamicFunctionMemory, OverflowGivesSeparateZeroedBlocksUntilTheMarkIsReleased) {
    arena_ptr mem = make_arena();
    zun_local_dynamic_function_memory_t mark = mark_in(mem.get());
    // Leaves 64 bytes in the main block, too few for the 128 requested next.
    void* most = zun_dynamic_function_pool_alloc(&mark, MiB - 64, 0);
    EXPECT_TRUE(in_main_block(mem.get(), most));

    void* big = zun_dynamic_function_pool_alloc(&mark, 128, 0);
    EXPECT_FALSE(in_main_block(mem.get(), big));
    EXPECT_TRUE(all_zero(big, 128));
    // The overflow also moves the position to the end of the main block, giving up the 64 bytes
    // that were left. Later requests under this mark therefore overflow whatever their size.
    EXPECT_EQ(mem->cur_pos, mem->start_pos + MiB);
    // nbr_trailing_memory counts the overflow blocks that are allocated, cur_trailing_memory those
    // in use. Releasing the mark sets only the second back to 0, and the difference tells the next
    // mark that there is something to clean up.
    EXPECT_EQ(mem->nbr_trailing_memory, 1u);
    EXPECT_EQ(mem->cur_trailing_memory, 1u);

    /* Even an allocation that would fit in the 64 bytes left now overflows. */
    void* small = zun_dynamic_function_pool_alloc(&mark, 8, 0);
    EXPECT_FALSE(in_main_block(mem.get(), small));
    EXPECT_EQ(mem->nbr_trailing_memory, 2u);
    // Both blocks are written in full, so an undersized one would show under AddressSanitizer.
    std::memset(big, 1, 128);
    std::memset(small, 1, 8);

    zun_dynamic_function_free(&mark);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);
    EXPECT_EQ(mem->cur_trailing_memory, 0u);
    EXPECT_EQ(mem->nbr_trailing_memory, 2u); /* kept until the next mark */
}

TEST(DynamicFunctionMemory, NextOutermostMarkAfterOverflowDoublesTheMainBlock) {
    arena_ptr mem = make_arena();
    zun_local_dynamic_function_memory_t mark = mark_in(mem.get());
    zun_dynamic_function_pool_alloc(&mark, 2 * MiB, 0);
    zun_dynamic_function_free(&mark);

    // No mark is live here, so init may replace the main block: the overflow block goes and 1 MiB
    // becomes 2 MiB. Any pointer from before this line is dead.
    zun_local_dynamic_function_memory_t next = mark_in(mem.get());
    EXPECT_EQ(mem->block_size, 2 * MiB);
    EXPECT_EQ(mem->nbr_trailing_memory, 0u);
    EXPECT_EQ(mem->cur_trailing_memory, 0u);
    EXPECT_EQ(mem->trailing_memory, nullptr);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);
    // The mark has to record its position after the replacement; one taken before it would point
    // into the old block.
    EXPECT_EQ(next.start_pos, mem->start_pos);
    /* The 2 MiB that overflowed before now fit in the main block. */
    void* p = zun_dynamic_function_pool_alloc(&next, 2 * MiB, 1);
    EXPECT_EQ(p, mem->start_pos);
    EXPECT_EQ(mem->nbr_trailing_memory, 0u);
    zun_dynamic_function_free(&next);
}

TEST(DynamicFunctionMemory, ResizeWithoutOverflowKeepsTheBlockAndOverflowDoublesIt) {
    arena_ptr mem = make_arena();
    zun_dynamic_function_resize(mem.get());
    EXPECT_EQ(mem->block_size, MiB);

    // Direct allocations belong to no mark, so nothing rewinds them. The first exceeds the block
    // by one byte, and the second overflows because the position is already at the end.
    zun_dynamic_function_pool_direct_alloc(mem.get(), MiB + 1, 0);
    zun_dynamic_function_pool_direct_alloc(mem.get(), 8, 0);
    // Two overflow blocks still cause a single doubling. The resize also puts the position back to
    // the start, which ends the life of everything allocated directly, so it must run only when no
    // such data is needed.
    zun_dynamic_function_resize(mem.get());
    EXPECT_EQ(mem->block_size, 2 * MiB);
    EXPECT_EQ(mem->nbr_trailing_memory, 0u);
    EXPECT_EQ(mem->trailing_memory, nullptr);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);
    EXPECT_EQ(mem->start_pos, static_cast<char*>(mem->memory_block));
}

TEST(DynamicFunctionMemory, NestedMarkAfterInnerOverflowFreesOnlyDeadOverflowBlocks) {
    arena_ptr mem = make_arena();
    zun_local_dynamic_function_memory_t outer = mark_in(mem.get());
    // This small allocation is what rules out a resize later: replacing the main block would leave
    // kept pointing at freed memory.
    auto* kept = static_cast<double*>(zun_dynamic_function_pool_alloc(&outer, 100, 0));
    kept[0] = 42.0;

    zun_local_dynamic_function_memory_t inner = mark_in(mem.get());
    zun_dynamic_function_pool_alloc(&inner, 2 * MiB, 0);
    zun_dynamic_function_pool_alloc(&inner, 8, 0);
    EXPECT_EQ(mem->nbr_trailing_memory, 2u);
    // Rewinds to the position where inner began, just behind the outer data, and leaves its two
    // overflow blocks allocated but unused.
    zun_dynamic_function_free(&inner);

    /* The outer function's data is still live, so a sibling mark trims the inner
     * function's overflow blocks instead of resizing. */
    zun_local_dynamic_function_memory_t sibling = mark_in(mem.get());
    EXPECT_EQ(mem->nbr_trailing_memory, 0u);
    EXPECT_EQ(mem->block_size, MiB);
    EXPECT_EQ(kept[0], 42.0);
    // The position was rewound from the end of the block, so a small request fits in the main
    // block again although it overflowed under inner.
    EXPECT_TRUE(in_main_block(mem.get(), zun_dynamic_function_pool_alloc(&sibling, 8, 0)));
    zun_dynamic_function_free(&sibling);
    zun_dynamic_function_free(&outer);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);
}

TEST(DynamicFunctionMemory, OuterMarkStaysValidWhenANestedMarkReplacesTheMainBlock) {
    arena_ptr mem = make_arena();
    // The outer mark allocates nothing, so the main block is still empty when the inner mark
    // overflows. That is what allows a resize below while an outer mark is open.
    zun_local_dynamic_function_memory_t outer = mark_in(mem.get());
    zun_local_dynamic_function_memory_t inner = mark_in(mem.get());
    zun_dynamic_function_pool_alloc(&inner, 2 * MiB, 0);
    zun_dynamic_function_free(&inner);

    /* Nothing lives in the main block, so the sibling mark grows it; the outer
     * mark was taken in the old block. */
    zun_local_dynamic_function_memory_t sibling = mark_in(mem.get());
    EXPECT_EQ(mem->block_size, 2 * MiB);
    zun_dynamic_function_free(&sibling);
    // The outer mark still holds an address in the replaced block. Its release has to land at the
    // start of the new block; restoring the saved address would send the next allocation into
    // freed memory.
    zun_dynamic_function_free(&outer);
    EXPECT_EQ(mem->cur_pos, mem->start_pos);

    zun_local_dynamic_function_memory_t next = mark_in(mem.get());
    auto* p = static_cast<char*>(zun_dynamic_function_pool_alloc(&next, 64, 0));
    EXPECT_TRUE(in_main_block(mem.get(), p));
    std::memset(p, 7, 64); /* AddressSanitizer: must not be the freed old block */
    zun_dynamic_function_free(&next);
}

/* A nested mark must not free an overflow block that an outer mark still uses, also
 * when the main block is empty because the arena has size 0; once the outer mark is
 * released, the next outermost mark grows the main block. */
TEST(DynamicFunctionMemory, NestedMarkKeepsTheOuterMarksOverflowBlockWhateverTheArenaSize) {
    // Size 0 is the hard case: start and end of the main block coincide, so the position alone
    // cannot tell an unused arena from one whose outer mark has overflowed.
    for (const size_t size : {size_t{0}, size_t{8}, size_t{64}, MiB}) {
        SCOPED_TRACE(size);
        arena_ptr mem = make_arena(size);
        zun_local_dynamic_function_memory_t outer = mark_in(mem.get());
        // Always 16 bytes more than the arena holds, for example 24 bytes for size 8, so the first
        // request overflows at every size.
        auto* kept = static_cast<char*>(zun_dynamic_function_pool_alloc(&outer, size + 16, 0));
        ASSERT_FALSE(in_main_block(mem.get(), kept));
        std::memset(kept, 5, size + 16);

        zun_local_dynamic_function_memory_t inner = mark_in(mem.get());
        EXPECT_EQ(mem->nbr_trailing_memory, 1u);
        EXPECT_EQ(mem->block_size, size) << "no resize while the outer block lives";
        // The outer overflow left the position at the end of the main block, so this needs a
        // second overflow block. Only that one is dead once inner is released.
        auto* scratch = static_cast<char*>(zun_dynamic_function_pool_alloc(&inner, 8, 1));
        ASSERT_NE(scratch, nullptr);
        std::memset(scratch, 9, 8);
        zun_dynamic_function_free(&inner);

        // This is the mark that finds a dead overflow block next to a live one, so it must free by
        // the in-use count and not drop them all.
        zun_local_dynamic_function_memory_t sibling = mark_in(mem.get());
        zun_dynamic_function_free(&sibling);
        /* AddressSanitizer: a heap-use-after-free here if a mark freed the block. */
        for (size_t i = 0; i < size + 16; ++i) ASSERT_EQ(kept[i], 5) << i;
        zun_dynamic_function_free(&outer);

        zun_local_dynamic_function_memory_t next = mark_in(mem.get());
        EXPECT_EQ(mem->nbr_trailing_memory, 0u);
        // Growth is one doubling, not a fit to the demand: size 8 becomes 16 although 24 bytes
        // were requested. Doubling 0 would give 0 again, so an empty arena starts at 8.
        EXPECT_EQ(mem->block_size, size > 0 ? 2 * size : 8u);
        zun_dynamic_function_free(&next);
    }
}

TEST(DynamicFunctionMemory, NullArenaMeansTheCurrentInstancesFunctionMemory) {
    current_instance inst;
    EXPECT_EQ(zun_dynamic_function_memory(), inst.arena.get());

    // No mark covers these 24 bytes, so they stay allocated after the mark below is released.
    void* direct = zun_dynamic_function_pool_direct_alloc(nullptr, 24, 1);
    EXPECT_EQ(direct, inst.arena->start_pos);
    EXPECT_TRUE(all_zero(direct, 24));

    // The first allocation through this mark replaces the null arena with the current instance's
    // and records the position, here 24. The release therefore goes back to 24 and not to the
    // start.
    zun_local_dynamic_function_memory_t mark = {nullptr, nullptr, 0};
    void* p = zun_dynamic_function_pool_alloc(&mark, 8, 0);
    EXPECT_EQ(mark.mem, inst.arena.get());
    EXPECT_EQ(p, inst.arena->start_pos + 24);
    zun_dynamic_function_free(&mark);
    EXPECT_EQ(inst.arena->cur_pos, inst.arena->start_pos + 24);
}

// unique_ptr does not call its deleter for a null pointer, so the other tests never reach this
// case.
TEST(DynamicFunctionMemory, DestroyIgnoresNull) { zun_dynamic_function_pool_destroy(nullptr); }

TEST(WorkArray, RequestsWithinCapacityKeepStorageAndContentsLargerOnesReplaceIt) {
    zun_real_work_array_t* rw = zun_create_real_work_array(15);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->n, 15u);
    EXPECT_TRUE(all_zero(rw->rwork, 15 * sizeof(double)));
    // n is the capacity, not the size of the last request: asking for 10 or 15 of 15 returns the
    // same storage with its contents.
    zun_real_t* r = zun_get_real_work_array(rw, 10);
    r[9] = 3.5;
    EXPECT_EQ(zun_get_real_work_array(rw, 15), r);
    EXPECT_EQ(r[9], 3.5);
    // A request above the capacity gives new, zeroed storage of exactly 40 elements. The 3.5 at
    // index 9 is not carried over and r is no longer valid.
    zun_real_t* grown = zun_get_real_work_array(rw, 40);
    EXPECT_EQ(rw->n, 40u);
    EXPECT_EQ(rw->rwork, grown);
    EXPECT_TRUE(all_zero(grown, 40 * sizeof(double)));
    grown[39] = 1.0;
    // A smaller request does not shrink the array, so the storage is still the one obtained for
    // 40.
    EXPECT_EQ(zun_get_real_work_array(rw, 20), grown);
    zun_delete_real_work_array(rw);

    zun_int_work_array_t* iw = zun_create_int_work_array(3);
    ASSERT_NE(iw, nullptr);
    EXPECT_EQ(iw->n, 3u);
    int* i = zun_get_int_work_array(iw, 3);
    i[2] = 7;
    EXPECT_EQ(zun_get_int_work_array(iw, 1), i);
    EXPECT_EQ(i[2], 7);
    int* igrown = zun_get_int_work_array(iw, 8);
    EXPECT_EQ(iw->n, 8u);
    EXPECT_TRUE(all_zero(igrown, 8 * sizeof(int)));
    zun_delete_int_work_array(iw);

    zun_delete_real_work_array(nullptr);
    zun_delete_int_work_array(nullptr);
}

TEST(Array, TwoByThreeConvertsToAndFromColumnMajor) {
    int size[2] = {2, 3};
    // The data pointer, the last member, can be null because the conversions take both buffers as
    // arguments and use only the shape.
    const zun_array_t a = {size, 2, 6, 6, nullptr};
    const double row_major[6] = {1, 2, 3, 4, 5, 6};
    double col[6] = {};
    zun_matrix_to_fortran_real(&a, row_major, col);
    // Element (i, j) moves from index 3 * i + j to index i + 2 * j. The value 4 at (1, 0), for
    // example, goes from index 3 to index 1.
    EXPECT_EQ(std::vector<double>(col, col + 6), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    double back[6] = {};
    zun_matrix_from_fortran_real(&a, col, back);
    EXPECT_EQ(std::vector<double>(back, back + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // Conversion to int truncates toward zero: -2.7 becomes -2 and -0.5 becomes 0. The fractions
    // are gone, so the way back yields whole numbers.
    const double reals[6] = {1.9, -2.7, 3, 4, 5, -0.5};
    int icol[6] = {};
    zun_matrix_to_fortran_int(&a, reals, icol);
    EXPECT_EQ(std::vector<int>(icol, icol + 6), (std::vector<int>{1, 4, -2, 5, 3, 0}));
    double from_int[6] = {};
    zun_matrix_from_fortran_int(&a, icol, from_int);
    EXPECT_EQ(std::vector<double>(from_int, from_int + 6),
              (std::vector<double>{1, -2, 3, 4, 5, 0}));
}

TEST(Array, ThreeDimensionalConversionPlacesEveryElementAndRoundTrips) {
    int size[3] = {2, 3, 4};
    const zun_array_t a = {size, 3, 24, 24, nullptr};
    double row_major[24];
    // Each element holds its own row-major index, so all values differ and a misplaced one shows
    // where it came from.
    for (int k = 0; k < 24; ++k) row_major[k] = k;
    double col[24] = {};
    zun_matrix_to_fortran_real(&a, row_major, col);
    // The last index runs fastest in the row-major buffer and the first in the other. Element (1,
    // 0, 2) is at (1 * 3 + 0) * 4 + 2 = 14 in one and at 1 + 2 * (0 + 3 * 2) = 13 in the other.
    for (int i0 = 0; i0 < 2; ++i0)
        for (int i1 = 0; i1 < 3; ++i1)
            for (int i2 = 0; i2 < 4; ++i2)
                EXPECT_EQ(col[i0 + 2 * (i1 + 3 * i2)], row_major[(i0 * 3 + i1) * 4 + i2]);
    double back[24] = {};
    zun_matrix_from_fortran_real(&a, col, back);
    EXPECT_EQ(std::vector<double>(back, back + 24), std::vector<double>(row_major, row_major + 24));
}

TEST(Array, ZeroDimensionalArrayCopiesItsOnlyElement) {
    // With no dimensions there are no extents to read, so the size pointer is null, yet the
    // element count is 1. A conversion that looped over dimensions only could copy nothing.
    const zun_array_t scalar = {nullptr, 0, 1, 1, nullptr};
    const double src = 2.5;
    double dest = 0;
    zun_matrix_to_fortran_real(&scalar, &src, &dest);
    EXPECT_EQ(dest, 2.5);
    dest = 0;
    zun_matrix_from_fortran_real(&scalar, &src, &dest);
    EXPECT_EQ(dest, 2.5);
}

TEST(Array, CopiesSetsAndElementwiseConversionsUseOffsetsAndStorageOrder) {
    int size[1] = {3};
    double var[3] = {};
    zun_array_t a = {size, 1, 3, 3, var};

    double buf[6] = {0, 0, 0, 0, 0, 0};
    // The offset counts elements of the plain buffer and the array gives the count: elements 2 to
    // 4 are set and the neighbours stay 0.
    zun_set(buf, 9.0, &a, 2);
    EXPECT_EQ(std::vector<double>(buf, buf + 6), (std::vector<double>{0, 0, 9, 9, 9, 0}));

    const double src[5] = {1, 2, 3, 4, 5};
    // Here the offset applies to the source, so elements 1 to 3 of src fill the array from its
    // start. In zun_copy_to_ptr below it applies to the destination.
    zun_copy_to_arr(&a, src, 1);
    EXPECT_EQ(std::vector<double>(var, var + 3), (std::vector<double>{2, 3, 4}));
    double out[5] = {};
    zun_copy_to_ptr(out, &a, 2);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{0, 0, 2, 3, 4}));

    const double reals[3] = {-1.5, 2.99, 7};
    int ints[3] = {};
    // Only the element count of a matters here; its own data is neither read nor changed.
    zun_copy_matrix_to_int(&a, reals, ints);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{-1, 2, 7}));
    double widened[3] = {};
    zun_copy_matrix_from_int(&a, ints, widened);
    EXPECT_EQ(std::vector<double>(widened, widened + 3), (std::vector<double>{-1, 2, 7}));

    double x = 1, y = 2;
    zun_swap_real(&x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
}

/* Reals that no int can hold are converted without undefined behaviour: NaN gives
 * 0 and values beyond the int range saturate, in storage order and in the Fortran
 * order conversion alike. */
TEST(Array, RealToIntConversionsTruncateAndSaturate) {
    struct row {
        double real;
        int expected;
    };
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
    // negating it would give a wider type.
    const row rows[] = {{-2.7, -2},
                        {2.7, 2},
                        {-0.0, 0},
                        {2147483647.0, 2147483647},
                        {1e10, 2147483647},
                        {std::numeric_limits<double>::infinity(), 2147483647},
                        {-2147483648.0, -2147483647 - 1},
                        {-1e10, -2147483647 - 1},
                        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
    const int n = static_cast<int>(sizeof rows / sizeof rows[0]);
    std::vector<double> reals;
    std::vector<int> expected;
    for (const row& r : rows) {
        reals.push_back(r.real);
        expected.push_back(r.expected);
    }
    int size[1] = {n};
    zun_array_t a = {size, 1, n, n, reals.data()};
    // The fill value 99 appears in no expected result. Zeros would hide an element that was never
    // written, since -0.0 and NaN both convert to 0.
    std::vector<int> stored(static_cast<size_t>(n), 99);
    zun_copy_matrix_to_int(&a, reals.data(), stored.data());
    EXPECT_EQ(stored, expected);
    std::vector<int> fortran(static_cast<size_t>(n), 99);
    // With one dimension, Fortran order and storage order are the same, so one expected list
    // serves both conversions.
    zun_matrix_to_fortran_int(&a, reals.data(), fortran.data());
    EXPECT_EQ(fortran, expected);
}

TEST(StringHelpers, SetStrKeepsAtMost16383Characters) {
    struct row {
        size_t length;
        size_t stored;
    };
    // The lengths step across the limit: 16383 characters plus the terminator take 16384 bytes,
    // and anything longer is cut.
    const row rows[] = {{0, 0},         {3, 3},         {16382, 16382},
                        {16383, 16383}, {16384, 16383}, {20000, 16383}};
    for (const row& r : rows) {
        std::string src(r.length, 'x');
        // A different first character shows that the beginning of a long string is kept and not
        // its end.
        if (r.length > 0) src[0] = 'a';
        zun_string_t heap = nullptr;
        // A null mark puts the copy on the heap, also for an empty source, and the caller has to
        // release it with std::free.
        zun_set_str(&heap, src.c_str(), nullptr);
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(std::strlen(heap), r.stored) << r.length;
        EXPECT_EQ(std::string(heap), src.substr(0, r.stored));
        std::free(heap);
    }
}

TEST(StringHelpers, SetStrThroughAMarkCopiesIntoTheFunctionMemory) {
    arena_ptr mem = make_arena();
    zun_local_dynamic_function_memory_t mark = mark_in(mem.get());
    std::string src(20000, 'y');
    zun_string_t s = nullptr;
    zun_set_str(&s, src.c_str(), &mark);
    EXPECT_TRUE(in_main_block(mem.get(), s));
    EXPECT_EQ(std::strlen(s), 16383u);
    // The reserved space includes the terminator, so the next allocation cannot overwrite it.
    EXPECT_GE(mem->cur_pos - s, 16384);
    zun_string_t empty = nullptr;
    // A null source is stored as an empty string, not as a null pointer.
    zun_set_str(&empty, nullptr, &mark);
    EXPECT_STREQ(empty, "");
    zun_dynamic_function_free(&mark);
}

TEST(StringHelpers, SwapStringGivesDestAHeapCopyAndSrcAFunctionMemoryCopy) {
    current_instance inst;
    zun_string_t dest = nullptr;
    zun_set_str(&dest, "first", nullptr);
    // The swap takes no mark and allocates in the current instance's arena. This mark is set by
    // the allocation for "second", before any swap, so its release at the end covers the copies
    // they make.
    zun_local_dynamic_function_memory_t mark = {nullptr, nullptr, 0};
    zun_string_t src = nullptr;
    zun_set_str(&src, "second", &mark);

    // The old dest is freed by the swap, so dest must come from the heap. Afterwards the caller
    // frees dest only; src belongs to the arena.
    zun_swap_string(&dest, &src);
    EXPECT_STREQ(dest, "second");
    EXPECT_FALSE(in_main_block(inst.arena.get(), dest));
    EXPECT_STREQ(src, "first");
    EXPECT_TRUE(in_main_block(inst.arena.get(), src));
    std::free(dest);

    /* Both names for one heap string: the source is copied before dest is freed. */
    zun_string_t shared = nullptr;
    zun_set_str(&shared, "same", nullptr);
    zun_string_t alias = shared;
    zun_swap_string(&shared, &alias);
    EXPECT_STREQ(shared, "same");
    EXPECT_STREQ(alias, "same");
    // Only shared is on the heap now. The swap moved alias to function memory, so it must not be
    // freed as well.
    std::free(shared);

    /* Swapping a string with itself changes nothing. */
    zun_string_t self = nullptr;
    zun_set_str(&self, "self", nullptr);
    zun_string_t* p = &self;
    // Both arguments are the same address, so the string has to stay on the heap: the std::free
    // below would be invalid for a copy in the arena.
    zun_swap_string(p, p);
    EXPECT_STREQ(self, "self");
    std::free(self);
    zun_dynamic_function_free(&mark);
}
