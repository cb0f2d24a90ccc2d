#include "pj_hardwaretest_impl/shared/apesensor.h"

#include "pj_hardwaretest_impl/shared/resources.h"

#include <stdexcept>

namespace ApeSensor
{
namespace
{

constexpr BYTE kSensorReq = 0x6A;

constexpr BYTE kReadSubBlock = 0x74;
constexpr BYTE kReadSize = 4;
constexpr BYTE kCalibrateSubBlock = 0x76;
constexpr BYTE kCalibrateSize = 8;

} // namespace

XelMessageEx Request(IDLogInterface* log)
{
    XelMessageEx request(kSensorReq, kApeTestResource, log);
    request.AppendFiller();
    request.BeginSubBlocks();
    return request;
}

XelMessageEx ReadRequest(IDLogInterface* log, Sensor sensor, BYTE dataSet)
{
    auto request = Request(log);
    request.AddSubBlock(kReadSubBlock, kReadSize);
    request.AppendByte(sensor);
    request.AppendByte(dataSet);
    return request;
}

XelMessageEx CalibrateRequest(IDLogInterface* log, Sensor sensor, Operation operation, std::span<const Value> values)
{
    if (values.size() > kMostValues)
        throw std::length_error("the sub-block has more values than its length byte can hold");

    auto request = Request(log);
    request.AddSubBlock(kCalibrateSubBlock, static_cast<BYTE>(kCalibrateSize + values.size() * kValueSize));
    request.AppendByte(sensor);
    request.AppendByte(operation);
    request.AppendFillers(3);
    AppendValues(request, kValueSubBlock, values);
    return request;
}

void AppendValues(XelMessageEx& request, BYTE subBlockId, std::span<const Value> values)
{
    request.BeginSubBlocks();
    for (const auto& [type, value] : values)
    {
        request.AddSubBlock(subBlockId, kValueSize);
        request.AppendFiller();
        request.AppendByte(LoByte(type));
        request.AppendDword(value);
    }
}

} // namespace ApeSensor
