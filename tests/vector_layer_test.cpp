// Each real vector layer against the emulated one of its width, operation
// by operation, on random inputs: where the processor runs the layer; on
// any other, the case is skipped by name with the reason.  The kernel over
// the emulated layers runs every scanner test (record_scanner_test.cpp),
// so a layer that does what the emulated one does runs the kernel right.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>

#include "vector/code_path.h"
#include "emulated_layers.h"
#include "vector_layer_check.h"

#include "vector/kernel_context.h"

#if defined(TABLEAU2C_VECTOR_AVX2)
#include <immintrin.h>
#define TABLEAU2C_TARGET "avx2,bmi,popcnt"
#include "vector/target_begin.h"
namespace avx2 {
#include "vector/vector_layer_avx2.h"
#include "vector_layer_operations.h"
} // namespace avx2
#include "vector/target_end.h"
#endif

#if defined(TABLEAU2C_VECTOR_AVX512)
#include <immintrin.h>
#define TABLEAU2C_TARGET "avx512f,avx512bw,bmi,popcnt"
#define TABLEAU2C_TARGET_UNDEFINED_OPERANDS
#include "vector/target_begin.h"
namespace avx512 {
#include "vector/vector_layer_avx512.h"
#include "vector_layer_operations.h"
#include "vector_layer_word_operations.h"
} // namespace avx512
#include "vector/target_end.h"
#endif

#if defined(TABLEAU2C_VECTOR_NEON)
#include <arm_neon.h>
namespace neon {
#include "vector/vector_layer_neon.h"
#include "vector_layer_operations.h"
} // namespace neon
#endif

namespace {

using apply_function = void (*)(const operation_inputs&, operation_results&);

// Bytes that the kernel meets, and any others.
unsigned char some_byte(std::mt19937& random)
{
    static constexpr char COMMON[] = "0123456789+- \t\n\v\f\r.x";
    return random() % 2 != 0 ? static_cast<unsigned char>(COMMON[random() % (sizeof COMMON - 1)])
                             : static_cast<unsigned char>(random());
}

operation_inputs random_inputs(std::mt19937& random)
{
    operation_inputs in{};
    for (std::size_t i = 0; i < 64; ++i) {
        in.a[i] = some_byte(random);
        in.b[i] = some_byte(random);
        in.digits[i] = static_cast<unsigned char>(random() % 10);
        in.more_digits[i] = static_cast<unsigned char>(random() % 10);
        // A lane in three is zero.
        in.sparse[i] = (i / 8 + random()) % 3 == 0 ? 0 : static_cast<unsigned char>(random() % 4);
    }
    for (std::size_t lane = 0; lane < 8; ++lane)
        if (random() % 3 == 0)
            std::fill_n(in.sparse.begin() + 8 * lane, 8, 0);
    for (unsigned char& c : in.text)
        c = some_byte(random);
    for (std::uint32_t& offset : in.offsets)
        offset = 8 + random() % 241;
    in.byte = some_byte(random);
    // A limit of 1 to 255, as the operations take.
    in.limit = static_cast<unsigned char>(1 + (random() % 3 == 0 ? random() % 255 : random() % 16));
    in.lane = (std::uint64_t{random()} << 32) | random();
    // Ends as sparse as numbers, or any bits at all.
    in.ends = (std::uint64_t{random()} << 32) | random();
    if (random() % 2 != 0)
        in.ends &= (std::uint64_t{random()} << 32) | random();
    in.offset = random() % 100000;
    // Fields of every width up to eight digits, either sign, and the ends.
    for (std::int32_t& field : in.fields) {
        static constexpr std::int32_t LIMITS[] = {1, 10, 100, 10000, 1000000, 10000000, 100000000};
        const std::int32_t limit = LIMITS[random() % std::size(LIMITS)];
        field = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(limit));
        if (random() % 8 == 0)
            field = limit - 1;
        if (random() % 2 != 0)
            field = -field;
    }
    return in;
}

void expect_as_emulated(apply_function real, apply_function emulated)
{
    std::mt19937 random(2027);
    for (int round = 0; round < 20000; ++round) {
        const operation_inputs in = random_inputs(random);
        operation_results ours{};
        operation_results expected{};
        real(in, ours);
        emulated(in, expected);
        ASSERT_EQ(ours.count, expected.count);
        for (std::size_t i = 0; i < expected.count; ++i)
            ASSERT_EQ(ours.words[i], expected.words[i]) << "result word " << i << " of round " << round;
    }
}

// The layer of path against the emulated one, or skipped with the reason.
void check_layer(code_path path, apply_function real, apply_function emulated)
{
    if (real == nullptr)
        GTEST_SKIP() << "the " << code_path_name(path) << " layer is not in this build";
    if (!code_path_supported(path))
        GTEST_SKIP() << "this processor does not run the " << code_path_name(path)
                     << " layer (or the system does not save its registers)";
    expect_as_emulated(real, emulated);
}

TEST(vector_layer_test, avx2_operations_as_the_emulated_256_bit_ones)
{
#if defined(TABLEAU2C_VECTOR_AVX2)
    check_layer(PATH_AVX2, avx2::apply_every_operation, emulated256::apply_every_operation);
#else
    check_layer(PATH_AVX2, nullptr, nullptr);
#endif
}

TEST(vector_layer_test, avx512_operations_as_the_emulated_512_bit_ones)
{
#if defined(TABLEAU2C_VECTOR_AVX512)
    check_layer(PATH_AVX512, avx512::apply_every_operation, emulated512::apply_every_operation);
#else
    check_layer(PATH_AVX512, nullptr, nullptr);
#endif
}

// The word operations of the records' stores, which the AVX-512 layer
// alone has.
TEST(vector_layer_test, avx512_word_operations_as_the_emulated_512_bit_ones)
{
#if defined(TABLEAU2C_VECTOR_AVX512)
    check_layer(PATH_AVX512, avx512::apply_every_word_operation, emulated512::apply_every_word_operation);
#else
    check_layer(PATH_AVX512, nullptr, nullptr);
#endif
}

TEST(vector_layer_test, neon_operations_as_the_emulated_256_bit_ones)
{
#if defined(TABLEAU2C_VECTOR_NEON)
    check_layer(PATH_NEON, neon::apply_every_operation, emulated256::apply_every_operation);
#else
    check_layer(PATH_NEON, nullptr, nullptr);
#endif
}

} // namespace
