// The dialog's path buffer takes a path of at most 4959 code units and is
// never written past its end.
#include "halvex_internal.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using halvex::detail::kPathBufferUnits;
using halvex::detail::storeText;

struct StoreCase {
    std::size_t length;
    bool fits;
};

class HalvexPathBuffer : public ::testing::TestWithParam<StoreCase> {};

TEST_P(HalvexPathBuffer, StoresWhatFitsAndRefusesTheRest)
{
    constexpr char16_t guard = u'#';
    std::array<char16_t, kPathBufferUnits + 8> storage;
    // Filling with x means zeros already in storage cannot pass for a terminator: for length 0,
    // storeText itself has to turn storage[0] from x into zero.
    storage.fill(u'x');
    std::fill(storage.begin() + kPathBufferUnits, storage.end(), guard);
    const std::span<char16_t> buffer(storage.data(), kPathBufferUnits);

    // The tested lengths sit on both sides of the limit: 4959 units and a terminator take 4960
    // places, so a path of 4960 units is the first one refused.
    const std::u16string path(GetParam().length, u'p');
    EXPECT_EQ(storeText(path, buffer), GetParam().fits);

    if (GetParam().fits) {
        EXPECT_EQ(std::u16string(storage.data()), path);
    } else {
        EXPECT_EQ(storage[0], u'\0') << "a refused path leaves the buffer empty";
    }
    // The eight guard units after the span are checked for accepted and refused paths alike, so a
    // write just past the end shows up in either case.
    for (std::size_t i = kPathBufferUnits; i < storage.size(); ++i) {
        ASSERT_EQ(storage[i], guard) << "written past the end at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, HalvexPathBuffer,
                         ::testing::Values(StoreCase{0, true}, StoreCase{1, true},
                                           StoreCase{4959, true}, StoreCase{4960, false},
                                           StoreCase{9000, false}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.length); });

}  // namespace
