// The field encoder and the field decoder.
#include "codec_support.h"
#include "pj_server/helpers/decoder.h"
#include "pj_server/helpers/encoder.h"

using namespace Rvt::ServerApi;
using enum CharacterType;
using enum CodecKind;

namespace
{

constexpr CXelVersion kVersion{1, 0};

template <class Codec>
struct CFault
{
    CodecKind kind;
    std::function<void(Codec&)> action;
    DWORD code;
    int line;
    std::vector<std::string> inserts;
    std::string bytes = {};
};

void ExpectFault(const auto& fault, const std::string& source, const std::function<void()>& run)
{
    const CException error = ErrorOf(run);
    EXPECT_TRUE(IsError(error, fault.code, fault.inserts)) << fault.line;
    EXPECT_EQ(error.GetLocation(), source + "(" + std::to_string(fault.line) + ") : Error: ");
}

auto SubBlockOf(int lengthWidth, int size)
{
    return [=](CEncoder& encoder) {
        encoder.BeginLengthField(kBigEndian, lengthWidth);
        encoder.PutFillers(8 * size - lengthWidth);
        encoder.Finish();
    };
}

auto TextOf(CharacterType type, bool terminated, const wchar_t* text, std::size_t length)
{
    return [=](CEncoder& encoder) { encoder.PutString(kBigEndian, type, terminated, text, length); };
}

// Reads a sub-block 0x05 that has two bytes of fields.
std::size_t ReadSubBlock(CDecoder& decoder)
{
    decoder.ExpectSubBlockId(kBigEndian, 8, 0x05);
    decoder.GetSubBlockLength(kBigEndian, 8);
    decoder.GetUnsigned(kBigEndian, 16);
    return decoder.Finish();
}

} // namespace

TEST(Codec, NumbersTravelUpToTheLimitsOfTheirWidthInBothByteOrders)
{
    const struct
    {
        ByteOrder order;
        int width;
        bool isSigned;
        std::int32_t value;
        const char* bytes;
    } cases[] = {
        {kBigEndian, 8, false, 255, "FF"},
        {kBigEndian, 16, false, 65535, "FF FF"},
        {kBigEndian, 32, false, 0x01020304, "01 02 03 04"},
        {kLittleEndian, 16, false, 0x8102, "02 81"},
        {kLittleEndian, 24, false, 0x01020304, "04 03 02 01"},
        {kBigEndian, 8, true, -128, "80"},
        {kBigEndian, 8, true, 127, "7F"},
        {kBigEndian, 16, true, -32768, "80 00"},
        {kLittleEndian, 16, true, 32767, "FF 7F"},
        {kBigEndian, 32, true, -2, "FF FF FF FE"},
    };
    for (const auto& [order, width, isSigned, value, hex] : cases)
    {
        const ByteVector bytes = Bytes(hex);
        CEncoder encoder("name", kVersion, Structure);
        isSigned ? encoder.PutSigned(order, width, value) : encoder.PutUnsigned(order, width, value);
        EXPECT_EQ(*encoder.Finish(), bytes);

        CDecoder decoder("name", kVersion, Structure, bytes);
        EXPECT_EQ(isSigned ? decoder.GetSigned(order, width) : std::int32_t(decoder.GetUnsigned(order, width)), value);
    }
}

TEST(Codec, TextsFillTheirWholeField)
{
    const struct
    {
        ByteOrder order;
        CharacterType type;
        bool terminated;
        const wchar_t* text;
        std::size_t length;
        const char* bytes;
        const wchar_t* decoded;
    } cases[] = {
        {kBigEndian, Narrow, true, L"A\u00FF", 4, "41 FF 00 00", L"A\u00FF"},
        {kBigEndian, Narrow, false, L"AB", 2, "41 42", L"AB"},
        {kBigEndian, Bcd, false, L"123", 2, "12 3F", L"123F"},
        {kLittleEndian, Bcd, false, L"0aB ", 3, "A0 FB FF", L"0ABFFF"},
        {kBigEndian, Bcd, true, L"1", 2, "1F 0F", L"1F0F"},
        {kBigEndian, Wide, true, L"\u20AC", 3, "20 AC 00 00 00 00", L"\u20AC"},
        {kLittleEndian, Wide, false, L"\u20AC", 1, "AC 20", L"\u20AC"},
        {kBigEndian, Utf8, true, L"\u00E9", 3, "C3 A9 00", L"\u00E9"},
        {kBigEndian, Utf8, false, L"A\u07FF", 3, "41 DF BF", L"A\u07FF"},
    };
    for (const auto& [order, type, terminated, text, length, hex, decoded] : cases)
    {
        CEncoder encoder("name", kVersion, Structure);
        encoder.PutString(order, type, terminated, text, length);
        EXPECT_EQ(*encoder.Finish(), Bytes(hex));

        const ByteVector followed = Bytes(hex + std::string(" 77"));
        CDecoder decoder("name", kVersion, Structure, followed);
        EXPECT_EQ(decoder.GetString(order, type, length), decoded);
        EXPECT_EQ(decoder.GetByte(), 0x77) << hex;
    }

    const ByteVector leftovers = Bytes("41 00 42");
    EXPECT_EQ(CDecoder("name", kVersion, Structure, leftovers).GetString(kBigEndian, Narrow, 3), L"A");
}

TEST(Encoder, FillsPlaceholdersWithSignedAndUnsignedValues)
{
    CEncoder encoder("name", kVersion, Structure);
    const CReferenceField first = encoder.PutReference(kBigEndian, 8);
    encoder.PutReference(kLittleEndian, 16).Set(0xFE01);
    first.Set(-1);
    encoder.AlignTo(32);
    encoder.AlignTo(32);
    EXPECT_EQ(*encoder.Finish(), Bytes("FF 01 FE 00"));
}

TEST(Encoder, RefusesWhatDoesNotFit)
{
    const auto longMessage = [](CEncoder& e) {
        e.PutFillers(8 * 65534);
        e.Finish();
    };
    const auto lateSet = [](CEncoder& e) {
        const CReferenceField field = e.PutReference(kBigEndian, 16);
        e.Finish();
        field.Set(1);
    };
    const auto reference = [](int width, int value) {
        return [=](CEncoder& e) { e.PutReference(kBigEndian, width).Set(value); };
    };
    const CFault<CEncoder> faults[] = {
        {Structure, [](auto& e) { e.PutUnsigned(kBigEndian, 8, 256); }, 0x84030024, 890, {"name", "256", "8"}},
        {Structure, [](auto& e) { e.PutUnsigned(kBigEndian, 16, 65536); }, 0x84030024, 904, {"name", "65536", "16"}},
        {Structure, [](auto& e) { e.PutSigned(kBigEndian, 8, -129); }, 0x84030023, 819, {"name", "-129", "8"}},
        {Structure, [](auto& e) { e.PutSigned(kBigEndian, 16, 32768); }, 0x84030023, 833, {"name", "32768", "16"}},
        {Structure, reference(8, 256), 0x8403001E, 590, {"name", "8", "256"}},
        {Structure, reference(8, -129), 0x8403001E, 590, {"name", "8", "-129"}},
        {Structure, reference(16, 65536), 0x8403001E, 601, {"name", "16", "65536"}},
        {Structure, lateSet, 0x8403001D, 563, {"name", "1", "0"}},
        {Structure, [](auto& e) { e.ThrowListSizeError(2, 3); }, 0x84030028, 756, {"name", "2", "3"}},
        {Structure, TextOf(Narrow, false, L"ABC", 2), 0x84030026, 1366, {"name", "ABC", "2"}},
        {Structure, TextOf(Narrow, true, L"A\u00E9", 2), 0x84030027, 1361, {"name", "A\xBF", "2"}},
        {Structure, TextOf(Bcd, false, L"123", 1), 0x84030025, 1350, {"name", "123", "1"}},
        {Structure, TextOf(Bcd, false, L"1G", 1), 0x8403001A, 366, {"G", "0x47"}},
        {Structure, TextOf(Narrow, false, L"\u0100", 1), 0x8403001B, 425, {"\xBF", "0x100"}},
        {Structure, TextOf(Utf8, false, L"\u0800", 4), 0x8403001B, 425, {"\xBF", "0x800"}},
        {Structure, TextOf(CharacterType{4}, false, L"", 1), 0x8403001C, 508, {"name", "Unknown character type"}},
        {SubBlock, SubBlockOf(32, 8), 0x8403001C, 508, {"name", "32-bit sub block IDs"}},
        {SubBlock, SubBlockOf(8, 6), 0x84030020, 714, {"name", "6"}},
        {SubBlock, SubBlockOf(8, 256), 0x84030021, 720, {"name", "256"}},
        {SubBlock, SubBlockOf(16, 65536), 0x84030021, 729, {"name", "65536"}},
        {Message, longMessage, 0x8403001F, 704, {"name", "64"}},
    };
    for (const auto& fault : faults)
    {
        CEncoder encoder("name", kVersion, fault.kind);
        ExpectFault(fault, "helpers\\encoder", [&] { fault.action(encoder); });
    }
}

TEST(Decoder, LetsFillersEndEarlyAndTakesZerosBehindTheFieldsOfASubBlock)
{
    const ByteVector bytes = Bytes("05 08 01 02 00 00 00 00 77");
    CDecoder decoder("name", kVersion, SubBlock, bytes);
    EXPECT_EQ(decoder.PeekId(8), 0x05u);
    EXPECT_EQ(decoder.PeekId(16), 0x0508u);
    EXPECT_EQ(ReadSubBlock(decoder), 8u);
    decoder.SkipFillers(24);
    decoder.AlignTo(32);
    EXPECT_ERROR(decoder.GetByte(), 0x84030016);
}

TEST(Decoder, RefusesWhatIsMalformed)
{
    const auto nothing = [](CDecoder&) {};
    const auto text = [](CharacterType type) { return [=](CDecoder& d) { d.GetString(kBigEndian, type, 3); }; };
    const auto id = [](CDecoder& d) { d.ExpectMessageId(kBigEndian, 8, 0x2E); };
    const auto subId = [](CDecoder& d) { d.ExpectSubMessageId(kBigEndian, 8, 0x13); };
    const CFault<CDecoder> faults[] = {
        {Message, nothing, 0x8403000B, 400, {"name", "8"}, "00 00 10 3B 00 09 00"},
        {Message, nothing, 0x8403000C, 404, {"name", "0x3A", "0x3B"}, "00 00 10 3B 00 06 00 00 00 2E 01"},
        {Message, nothing, 0x8403000D, 411, {"name", "5", "6"}, "00 00 10 3A 00 06 00 00 00 2E 01"},
        {Message, nothing, 0x8403000D, 411, {"name", "5", "4"}, "00 00 10 3A 00 04 00 00 00 2E 01"},
        {Structure, id, 0x84030013, 744, {"name", "0x2E", "0x2F"}, "2F"},
        {Structure, subId, 0x84030014, 776, {"name", "0x13", "0x12"}, "12"},
        {SubBlock, ReadSubBlock, 0x8403000F, 470, {"name", "0x06"}, "06 04 01 02"},
        {SubBlock, ReadSubBlock, 0x84030015, 838, {"name", "5", "4"}, "05 05 01 02"},
        {SubBlock, ReadSubBlock, 0x84030012, 567, {"name", "4", "8"}, "05 08 01 02 00 00 00 01"},
        {SubBlock, ReadSubBlock, 0x84030012, 567, {"name", "4", "0"}, "05 00 01 02"},
        {Structure, [](auto& d) { d.PeekId(8); }, 0x84030010, 496, {"name"}, ""},
        {Structure, [](auto& d) { d.PeekId(16); }, 0x84030016, 1423, {"name"}, "01"},
        {Structure, [](auto& d) { d.GetCount(kBigEndian, 32); }, 0x84030008, 224, {"65536", "65535"}, "00 01 00 00"},
        {Structure, text(Narrow), 0x84030016, 1423, {"name"}, "41 00"},
        {Structure, text(CharacterType{4}), 0x8403000E, 447, {"name", "4"}, "41 42 43"},
    };
    for (const auto& fault : faults)
    {
        const ByteVector bytes = Bytes(fault.bytes);
        ExpectFault(fault, "helpers\\decoder", [&] {
            CDecoder decoder("name", kVersion, fault.kind, bytes, 0x3A);
            fault.action(decoder);
        });
    }
}
