#include "pj_hardwaretest_impl/bottomconnector/connectortests.h"

#include "pj_common/communicationstream/message.h"

#include <algorithm>

namespace Connector
{

bool CTestGroup::Select(LONG id)
{
    if (std::ranges::find(m_tests, id, &Test::id) == m_tests.end())
        return false;
    m_mask |= LoByte(id);
    return true;
}

TestResults CTestGroup::Results(BYTE passMask) const
{
    TestResults results;
    for (const Test& test : m_tests)
    {
        if (const BYTE bit = m_mask & LoByte(test.id))
            results.push_back({test.id, passMask & bit ? kPassed : test.codeWhenFailed});
    }
    return results;
}

} // namespace Connector
