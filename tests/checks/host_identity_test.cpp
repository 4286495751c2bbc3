/*
 * Checks the host-identity helpers through injected sources. FakeHost stands in for the system
 * host-name call and a lambda stands in for the resolver, so LocalIPFrom and ComputerNameFrom can
 * be fed fixed names, failures and address lists. A few tests call the real system functions and
 * check only the form of the answer. The cases expect the last resolved address in dotted decimal,
 * empty text on any failure, a 64-byte name buffer, and a computer name of at most 15 characters.
 */
#include "checks/internal.h"
#include "checks/host_identity.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <stdexcept>
#include <string>

using namespace checks_internal;

namespace {

// A host name source that gives a fixed name (or fails) and notes the buffer size it got.
struct FakeHost {
    std::string name;
    bool fails = false;
    bool terminate = true;
    std::size_t sizeSeen = 0;

    // The lambda captures this, so the FakeHost must outlive the source it returns; sizeSeen is
    // written on every call, whether it fails or not.
    HostNameSource source() {
        return [this](char* buf, std::size_t size) {
            sizeSeen = size;
            if (fails)
                return -1;
            // With terminate set, at most size - 1 bytes are copied so the terminator fits.
            // Without it the buffer can be filled to the brim and left unterminated.
            const std::size_t n = std::min(name.size(), terminate ? size - 1 : size);
            std::memcpy(buf, name.data(), n);
            if (terminate)
                buf[n] = '\0';
            return 0;
        };
    }
};

struct IpCase {
    const char* name;
    bool hostFails;
    bool resolveFails;
    std::vector<Ipv4> addresses;
    const char* expected;
};

void PrintTo(const IpCase& c, std::ostream* os) { *os << c.name; }

class LocalIPTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(LocalIPTest, LastAddressOrEmpty) {
    const IpCase& c = GetParam();
    FakeHost host{"klv-estacao"};
    host.fails = c.hostFails;
    std::string asked;
    int lookups = 0;
    const Resolver resolve = [&](const char* h, std::vector<Ipv4>& out) {
        ++lookups;
        asked = h;
        if (c.resolveFails)
            return false;
        out = c.addresses;
        return true;
    };

    EXPECT_EQ(LocalIPFrom(host.source(), resolve), QString::fromUtf8(c.expected));
    // The 64-byte buffer is expected even in the case where reading the host name fails.
    EXPECT_EQ(host.sizeSeen, 64u);
    if (c.hostFails) {
        // When no host name is read, the resolver must not be called at all.
        EXPECT_EQ(lookups, 0);
    } else {
        EXPECT_EQ(lookups, 1);
        EXPECT_EQ(asked, "klv-estacao");
    }
}

const IpCase kIpCases[] = {
    {"OneAddress", false, false, {{10, 0, 0, 5}}, "10.0.0.5"},
    {"SeveralAddressesLastWins", false, false, {{10, 0, 0, 5}, {172, 16, 0, 9}, {192, 168, 1, 20}}, "192.168.1.20"},
    {"HighBytes", false, false, {{255, 254, 0, 1}}, "255.254.0.1"},
    {"DoesNotResolve", false, true, {}, ""},
    {"ResolvesToNothing", false, false, {}, ""},
    {"NoHostName", true, false, {{10, 0, 0, 5}}, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LocalIPTest, ::testing::ValuesIn(kIpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalIP, NameFillingTheBufferIsCutNotOverrun) {
    FakeHost host{std::string(80, 'a')};
    host.terminate = false;  // like a gethostname that truncates without a terminator
    std::string asked;
    const Resolver resolve = [&](const char* h, std::vector<Ipv4>& out) {
        asked = h;
        out = {{10, 1, 2, 3}};
        return true;
    };
    EXPECT_EQ(LocalIPFrom(host.source(), resolve), QStringLiteral("10.1.2.3"));
    // The fake wrote 64 bytes of 'a' with no terminator into the 64-byte buffer, yet the resolver
    // receives 63 characters, so LocalIPFrom must end the string inside the buffer itself.
    EXPECT_EQ(asked, std::string(63, 'a'));
}

TEST(LocalIP, ResolverErrorGivesEmptyText) {
    FakeHost host{"klv"};
    const Resolver throwing = [](const char*, std::vector<Ipv4>&) -> bool { throw std::runtime_error("boom"); };
    QString ip = QStringLiteral("x");
    // The resolver's exception is absorbed: the call returns normally and replaces "x" with empty
    // text.
    EXPECT_NO_THROW(ip = LocalIPFrom(host.source(), throwing));
    EXPECT_TRUE(ip.isEmpty());
}

TEST(LocalIP, SystemResolverReadsNumericAddress) {
    std::vector<Ipv4> out;
    ASSERT_TRUE(SystemResolveIPv4("127.0.0.1", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front(), (Ipv4{127, 0, 0, 1}));
}

TEST(LocalIP, OnThisMachineEmptyOrDottedDecimal) {
    const QString ip = GetLocalIP();
    // On the real machine there may be no address, so only the form is checked: four groups of one
    // to three digits, each no greater than 255.
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (!ip.isEmpty()) {
        const auto m = dotted.match(ip);
        ASSERT_TRUE(m.hasMatch()) << ip.toStdString();
        for (int i = 1; i <= 4; ++i)
            EXPECT_LE(m.captured(i).toInt(), 255);
    }
}

struct NameCase {
    const char* name;
    const char* host;
    bool fails;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ComputerNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ComputerNameTest, FifteenCharactersAtMost) {
    const NameCase& c = GetParam();
    FakeHost host{c.host};
    host.fails = c.fails;
    EXPECT_EQ(ComputerNameFrom(host.source()), QString::fromUtf8(c.expected));
}

// The limit is 15 characters: "consultorio-015" is kept whole, while "consultorio-0016" gives
// empty text rather than a shortened name.
const NameCase kNames[] = {
    {"Short", "klv-pc", false, "klv-pc"},
    {"FifteenCharacters", "consultorio-015", false, "consultorio-015"},
    {"SixteenCharacters", "consultorio-0016", false, ""},
    {"VeryLong", "estacao-de-trabalho.hospital.example.org", false, ""},
    {"Failure", "klv-pc", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ComputerNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComputerName, OnThisMachineIsTheHostNameWhenItFits) {
    char buf[256] = {};
    // One byte is held back so that buf stays terminated even if the name fills everything the
    // call may write.
    ASSERT_EQ(SystemHostName(buf, sizeof buf - 1), 0);
    const QString host = QString::fromLocal8Bit(buf);
    EXPECT_EQ(GetLocalComputerName(), host.size() <= 15 ? host : QString());
}

}  // namespace
