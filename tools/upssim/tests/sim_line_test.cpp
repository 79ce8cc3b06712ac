/*
 * Checks the simulator's logic without a child process or a real line: descriptions become
 * devices, requests get answers, faults change those answers, a byte stream is cut into frames and
 * control lines alter the devices. Line builds the device list through the real parser, and
 * KavorRequest builds frames with their check characters, ready for AnswerRequest and
 * RequestReader. Two tests change one device list as they go, so the order of their steps counts.
 */
#include "tools/upssim/control_commands.h"
#include "tools/upssim/request_reader.h"
#include "tools/upssim/sim_line.h"

#include "common/block/frame_checksum.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

FRAME Bytes(const std::string& text) {
    return FRAME(text.begin(), text.end());
}

// A request carries 20h first and the address second, raised by 21h, so device 1 becomes 22h; the
// answers carry the two the other way round.
FRAME KavorRequest(BYTE address, const std::string& codeAndData, BYTE mode) {
    FRAME f = {0x02, 0x20, static_cast<BYTE>(address + 0x21)};
    for (char c : codeAndData) f.push_back(static_cast<BYTE>(c));
    // The room must exist before the call, since AppendChecksum gets a bare pointer and the length
    // of what stands in front of the four check characters.
    f.resize(f.size() + 4);
    AppendChecksum(99, f.data(), static_cast<int>(f.size()) - 4, mode);
    f.push_back(0x03);
    return f;
}

std::vector<SIM_DEVICE> Line(const std::vector<std::string>& deviceOptions) {
    std::vector<SIM_DEVICE> devices;
    for (const auto& option : deviceOptions) {
        SIM_DEVICE d;
        std::string error;
        EXPECT_TRUE(ParseDeviceOption(option, d, error)) << error;
        devices.push_back(d);
    }
    return devices;
}

} // namespace

TEST(SimLineTest, TheAddressedDeviceAnswers) {
    auto line = Line({"14:2", "25:0", "17", "21:1", "30:2:crc"});
    // Binary sums are taken modulo 256: B0h + 67h + 01h + 00h is 118h, so 18h closes the poll. F2h
    // reaches device 14:2, though its variant is 0, because only the address is taken from the
    // byte. An empty record and a NAK are both 12 bytes long, so the size alone can't tell an
    // accepted command from a refusal; that is why byte 3 of a NAK is read after the loop.
    struct {
        const char* Why;
        FRAME Request;
        size_t Size; // 0: no answer
        BYTE First, Third;
    } cases[] = {
        {"binary poll variant 0", {0xC2}, 103, 0xC2, 0},
        {"binary poll variant 1", {0xF2}, 103, 0xF2, 0},
        {"nobody at C3", {0xC3}, 0, 0, 0},
        {"B0 poll", {0xB0, 0x67, 0x01, 0x00, 0x18}, 164, 0xB0, 0},
        {"B0 poll, bad sum", {0xB0, 0x67, 0x01, 0x00, 0x19}, 0, 0, 0},
        {"binary command", {0xB2, 0x06, 0x1E, 0x00, 0xD6}, 1, 0x06, 0},
        {"KELTA QGS", Bytes("QGS\r"), 76, '(', 0},
        {"KELTA command", Bytes("S.2R0005\r"), 5, '(', 'C'},
        {"KELTA unknown", Bytes("QXX\r"), 0, 0, 0},
        {"KAVOR GI", KavorRequest(1, "GI00", 0), 68, 0x02, 0x20},
        {"KAVOR command", KavorRequest(1, "CS04?000", 0), 12, 0x02, 0x20},
        {"KAVOR bad check", KavorRequest(1, "GI00", 1), 12, 0x02, 0x20},
        {"STS in CRC mode", KavorRequest(2, "RS00", 1), 48, 0x02, 0x20},
        {"STS asked by sum", KavorRequest(2, "RS00", 0), 12, 0x02, 0x20},
        {"GI always by sum", KavorRequest(2, "GI00", 0), 68, 0x02, 0x20},
        {"nobody at KAVOR 5", KavorRequest(5, "GI00", 0), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SIM_ANSWER a = AnswerRequest(line, c.Request);
        ASSERT_EQ(a.Bytes.size(), c.Size) << c.Why;
        if (c.Size == 0) continue;
        EXPECT_EQ(a.Bytes[0], c.First) << c.Why;
        // Zero means that the third byte isn't compared for this case.
        if (c.Third) {
            EXPECT_EQ(a.Bytes[2], c.Third) << c.Why;
        }
        EXPECT_FALSE(a.Dribble);
    }
    // A NAK carries 15h where the record code stands.
    EXPECT_EQ(AnswerRequest(line, KavorRequest(1, "GI00", 1)).Bytes[3], 0x15);
}

TEST(SimLineTest, InjectedFaults) {
    auto line = Line({"21:1", "14:2"});
    FRAME gi = KavorRequest(1, "GI00", 0);
    // Taken while no fault is set, as the measure for the answers below.
    FRAME good = AnswerRequest(line, gi).Bytes;

    line[0].Inject = SIM_FAULT::Silence;
    EXPECT_TRUE(AnswerRequest(line, gi).Bytes.empty());

    line[0].Inject = SIM_FAULT::BadCheck;
    FRAME bad = AnswerRequest(line, gi).Bytes;
    ASSERT_EQ(bad.size(), good.size());
    EXPECT_NE(bad[bad.size() - 2], good[good.size() - 2]);
    // The fault flips the lowest bit of the last check character only; the comparison stops short
    // of it and of the closing ETX.
    EXPECT_EQ(FRAME(bad.begin(), bad.end() - 2), FRAME(good.begin(), good.end() - 2));

    line[0].Inject = SIM_FAULT::Nak;
    EXPECT_EQ(AnswerRequest(line, gi).Bytes[3], 0x15);

    line[0].Inject = SIM_FAULT::Noise;
    FRAME noisy = AnswerRequest(line, gi).Bytes;
    EXPECT_EQ(FRAME(noisy.begin(), noisy.begin() + 4), NOISE_BYTES);
    EXPECT_EQ(FRAME(noisy.begin() + 4, noisy.end()), good);

    line[0].Inject = SIM_FAULT::Dribble;
    EXPECT_TRUE(AnswerRequest(line, gi).Dribble);

    line[1].Inject = SIM_FAULT::BadCheck;
    FRAME binary = AnswerRequest(line, {0xC2}).Bytes;
    // In 103 bytes the second from the end is index 101, the low check byte, so the stored sum is
    // off by one.
    EXPECT_NE(binary[101] | (binary[102] << 8), ByteSum(binary.data(), 100));

    // The other device is untouched by the first one's fault.
    line[1].Inject = SIM_FAULT::None;
    binary = AnswerRequest(line, {0xC2}).Bytes;
    EXPECT_EQ(binary[101] | (binary[102] << 8), ByteSum(binary.data(), 100));
}

TEST(RequestReaderTest, CutsTheStreamIntoFrames) {
    FRAME stream = Bytes("QMD\r");
    FRAME gi = KavorRequest(1, "GI00", 0);
    stream.insert(stream.end(), {0xC1, 0x02, 0x20});   // a broken KAVOR frame ...
    stream.insert(stream.end(), gi.begin(), gi.end()); // ... is overtaken by a whole one
    stream.insert(stream.end(), {0xB0, 0x67, 0x01, 0x00, 0x18});
    RequestReader reader;
    std::vector<FRAME> frames;
    // Each frame is copied out at once, because the next byte clears the one in the reader.
    for (BYTE b : stream)
        if (reader.Feed(b)) frames.push_back(reader.Frame());
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], Bytes("QMD\r"));
    EXPECT_EQ(frames[1], FRAME{0xC1});
    EXPECT_EQ(frames[2], gi);
    EXPECT_EQ(frames[3], (FRAME{0xB0, 0x67, 0x01, 0x00, 0x18}));
    EXPECT_FALSE(reader.Partial());
    reader.Feed('Q');
    EXPECT_TRUE(reader.Partial());
    reader.Reset();
    EXPECT_FALSE(reader.Partial());
}

TEST(ControlCommandsTest, SetGetInject) {
    auto line = Line({"21:1", "17"});
    // The cases run in order on the same devices, so a get sees the set before it. Devices are
    // counted from 1, so with two of them both 0 and 3 are refused.
    struct {
        const char* Line;
        const char* Reply;
    } cases[] = {
        {"set 1 battery on", "ok"},
        {"get 1 battery", "on"},
        {"set 1 charge 55", "ok"},
        {"get 1 charge", "55"},
        {"set 1 charge 300", "error: charge must be 0-255"},
        {"set 1 raw 4 5", "ok"},
        {"set 2 raw 4 5", "error: KELTA devices have no raw status bytes"},
        {"set 1 battery maybe", "error: value must be on or off"},
        {"set 1 colour red", "error: unknown key colour"},
        {"set 1 variant 1", "error: variant is 0-2, binary only"},
        {"inject 1 nak", "ok"},
        {"get 1 inject", "nak"},
        {"inject 2 nak", "error: nak does not fit this device's frames"},
        {"inject 2 badcheck", "error: badcheck does not fit this device's frames"},
        {"inject 2 dribble", "ok"},
        {"inject 1 wobble",
         "error: usage: inject N none|silence|badcheck|nak|dribble|noise|readdress"},
        {"set 3 battery on", "error: no device 3"},
        {"set 0 battery on", "error: no device 0"},
        {"frames", "7"},
        {"jump", "error: unknown command jump"},
        {"", "error: empty command"},
    };
    // 7 stands for the frame count, which the frames command gives back.
    for (const auto& c : cases) EXPECT_EQ(ExecuteControl(line, c.Line, 7), c.Reply) << c.Line;
    EXPECT_TRUE(line[0].OnBattery);
    EXPECT_EQ(line[0].Raw[4], 5);
    std::string state = ExecuteControl(line, "get 2", 0);
    EXPECT_EQ(state.rfind("type=17 address=0 ", 0), 0u) << state;
    EXPECT_NE(state.find(" inject=dribble"), std::string::npos) << state;
}

TEST(DeviceSpecTest, ParsesTypesAddressesAndOptions) {
    SIM_DEVICE d;
    std::string error;
    ASSERT_TRUE(ParseDeviceOption("21:3:crc:three-phase", d, error));
    EXPECT_EQ(d.Type, 21);
    EXPECT_EQ(d.Address, 3);
    EXPECT_TRUE(d.Crc);
    EXPECT_TRUE(d.ThreePhase);
    // The same d is used again: ParseDeviceOption resets it, so the three-phase flag of the last
    // call doesn't carry over.
    ASSERT_TRUE(ParseDeviceOption("25", d, error));
    EXPECT_EQ(d.Variant, 2);
    ASSERT_TRUE(ParseDeviceOption("14:1:variant=1", d, error));
    EXPECT_EQ(d.Variant, 1);
    ASSERT_TRUE(ParseDeviceOption("21:0:firmware=QFW008", d, error));
    EXPECT_EQ(d.Firmware, "QFW008");
    // Five characters after firmware= make 14 in all, and only 15 are taken.
    EXPECT_FALSE(ParseDeviceOption("21:0:firmware=QFW08", d, error));
    EXPECT_FALSE(ParseDeviceOption("24:1", d, error));
    EXPECT_FALSE(ParseDeviceOption("21:x", d, error));
    EXPECT_FALSE(ParseDeviceOption("21:1:fast", d, error));
    EXPECT_EQ(error, "unknown option \"fast\" in 21:1:fast");
}
