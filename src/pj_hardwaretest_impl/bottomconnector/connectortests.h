// The ids by which a client names connector tests, and the results that it gets for them.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

namespace Connector
{

// The tests are known by their numbers only: what they measure differs from product to product.
constexpr LONG kAllTests = 0;
constexpr LONG kTest1 = 1;
constexpr LONG kTest2 = 2;
constexpr LONG kTest1005 = 0x1005;
constexpr LONG kTest1006 = 0x1006;
constexpr LONG kTest1007 = 0x1007;

constexpr LONG kPassed = 0;
constexpr LONG kFailed = 1;
// Test 0x1007 reads a state, and leaves it to the client to judge.
constexpr LONG kFirstState = 6;
constexpr LONG kSecondState = 7;

struct TestResult
{
    LONG id;
    LONG code;
};

using TestIds = std::vector<LONG>;
using TestResults = std::vector<TestResult>;

// Tests that the modem runs together. The low byte of each id is the test's bit in the masks of request and answer.
class CTestGroup
{
public:
    struct Test
    {
        LONG id;
        LONG codeWhenFailed;
    };

    explicit CTestGroup(std::span<const Test> tests) : m_tests(tests) {}

    // False for a test that is not of this group.
    bool Select(LONG id);
    BYTE Mask() const { return m_mask; }
    // One result for each selected test, in the group's order.
    TestResults Results(BYTE passMask) const;

private:
    std::span<const Test> m_tests;
    BYTE m_mask = 0;
};

} // namespace Connector
