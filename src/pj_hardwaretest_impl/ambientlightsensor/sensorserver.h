// The ambient light sensor's messages on the Sensor server: its requests, and the layout of its replies.
#pragma once

#include "pj_hardwaretest_impl/shared/apesensor.h"

namespace SensorServer
{

// The operations and the values are those of the application processor.
using ApeSensor::Operation;
using ApeSensor::Value;

constexpr std::size_t kMostValues = 255;

constexpr BYTE kReferenceDataSet = 3;
constexpr BYTE kHardwareDataSet = 5;

// A reply has its status, a count, and that many records. Each record starts with its id and its length.
constexpr BYTE kReadResp = 0x03;
constexpr BYTE kCalibrateResp = 0x0A;
constexpr std::size_t kRecordCountOffset = 11;
constexpr std::size_t kFirstRecordOffset = 12;

// The records of the hardware data set.
constexpr BYTE kHardwareTypeRecord = 0x08;
constexpr BYTE kManufacturerIdRecord = 0x1B;
constexpr std::size_t kHardwareValueOffset = 2;
constexpr std::size_t kHardwareRecordSize = 4;

// Places within the records of every other reply.
constexpr std::size_t kValueStatusOffset = 2;
constexpr std::size_t kValueTypeOffset = 3;
constexpr std::size_t kValueOffset = 4;
constexpr std::size_t kValueSize = 8;

// Two statuses of the Sensor server mark a record that holds no value.
constexpr bool HoldsValue(BYTE status)
{
    return status != 1 && status != 2;
}

XelMessageEx ReadRequest(IDLogInterface* log, BYTE dataSet);
XelMessageEx CalibrateRequest(IDLogInterface* log, Operation operation, std::span<const Value> values);

} // namespace SensorServer
