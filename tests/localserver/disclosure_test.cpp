// What a physician's login learns about other physicians and their patients.
#include "server_fixture.h"

namespace {

constexpr const char* kBia = "bia";
constexpr const char* kBiaPassword = "senha da bia, longa";
const QString kBiaCrm = QStringLiteral("99999-RJ");
constexpr const char* kOthersCpf = "111.444.777-35";  // the demonstration physician's patient
constexpr const char* kBiasCpf = "529.982.247-25";
// All another physician's patient is answered with, the same for every one.
const std::string kStandIn = R"({"result":[[{"id":2147483647,"crmuf":"outro médico"}]]})";

}  // namespace

// SetUp adds the login bia, then stores two patients. The administrator stores the kOthersCpf
// record. Bia stores her own record under her CRM. The rows below probe both records.
class DisclosureTest : public LocalServerTest {
protected:
    void SetUp() override {
        LocalServerTest::SetUp();
        // A failed base setup leaves nothing to add accounts to, so setup stops there.
        if (HasFatalFailure()) return;
        addAccount(kBia, kBiaCrm, kBiaPassword);
        auto admin = client();
        auto others = admin->Put((kResource + "Cadastro").c_str(), json(patient(kOthersCpf)), "application/json");
        ASSERT_TRUE(others);
        ASSERT_EQ(others->status, 201);
        // Keeps the whole 201 body, of the form {"id":N}, so the test can recover the number the
        // server gave that record.
        othersId = others->body;
        auto bia = asBia();
        TCovid19 own = patient(kBiasCpf, kBiaCrm);
        own.SetMedico(QStringLiteral("Dra. Bia Ramos"));
        own.SetPaciente(QStringLiteral("Paciente da Bia"));
        auto mine = bia->Put((kResource + "Cadastro").c_str(), json(own), "application/json");
        ASSERT_TRUE(mine);
        ASSERT_EQ(mine->status, 201);
    }

    std::unique_ptr<httplib::Client> asBia() {
        auto c = client(false);
        c->set_basic_auth(kBia, kBiaPassword);
        return c;
    }

    std::string othersId;  // {"id":N}
};

TEST_F(DisclosureTest, APhysicianReadsOnlyHisOwnRecordsWholeOnEveryResource) {
    // Strips the six characters {"id": and the closing brace. For {"id":17}, size 9, substr(6, 2)
    // gives "17".
    const std::string othersNumber = othersId.substr(6, othersId.size() - 7);
    // Each entry in shows must appear in the body and each entry in hides must not. A non-empty
    // exactly must equal the whole body.
    struct Row {
        const char* name;
        bool admin;
        const char* method;
        std::string path;
        std::string body;
        int status;
        std::vector<std::string> shows, hides;
        std::string exactly = {};
    };
    // The answer for a default record. Another physician and an unknown CPF both get it, so bia
    // cannot tell the two apart.
    const std::string emptyRecord = "{\"result\":[[" + json(TCovid19{}) + "]]}";
    // Bia's own data put under the other patient's CPF. It is sent as a POST to that record's
    // number and must be refused with 403.
    const std::string biasRecordToOthersCpf = json(patient(kOthersCpf, kBiaCrm));
    const Row rows[] = {
        {"configuration", false, "GET", "Sistema/1", "", 200, {"versao"}, {}},
        {"own physician record", false, "GET", "Medico/99999-RJ", "", 200, {"Dra. Bia Ramos"}, {}},
        {"another physician", false, "GET", "Medico/12345-SP", "", 200, {}, {"Demonstra", "12345"}, emptyRecord},
        {"another physician, small letters", false, "GET", "Medico/12345-sp", "", 200, {}, {"Demonstra"},
         emptyRecord},
        {"own patient", false, "GET", std::string("Cadastro/") + kBiasCpf, "", 200, {"Paciente da Bia"}, {}},
        {"another physician's patient", false, "GET", std::string("Cadastro/") + kOthersCpf, "", 200, {},
         {"12345", "Jo", "\"id\":" + othersNumber + ","}, kStandIn},
        {"another physician's patient, digits only", false, "GET", "Cadastro/11144477735", "", 200, {}, {},
         kStandIn},
        {"unknown patient", false, "GET", "Cadastro/00000000191", "", 200, {}, {}, emptyRecord},
        {"changing another physician's record", false, "POST", "Cadastro/" + othersNumber, biasRecordToOthersCpf,
         403, {}, {"Jo"}},
        {"storing a record naming another physician", false, "PUT", "Cadastro", json(patient("00000000191")), 403,
         {}, {}},
        {"administration: any physician", true, "GET", "Medico/12345-SP", "", 200, {"Demonstra"}, {}},
        {"administration: any patient", true, "GET", std::string("Cadastro/") + kOthersCpf, "", 200,
         {"Jo", "12345-SP"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = row.admin ? client() : asBia();
        httplib::Request req;
        req.method = row.method;
        req.path = kResource + row.path;
        req.body = row.body;
        // Only rows that carry a body send a Content-Type, so the GET rows go without one.
        if (!row.body.empty()) req.set_header("Content-Type", "application/json");
        auto res = c->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, row.status) << res->body;
        for (const auto& s : row.shows) EXPECT_NE(res->body.find(s), std::string::npos) << s << " in " << res->body;
        for (const auto& s : row.hides) EXPECT_EQ(res->body.find(s), std::string::npos) << s << " in " << res->body;
        if (!row.exactly.empty()) {
            EXPECT_EQ(res->body, row.exactly);
        }
    }
}

// Past a few lookups of other physicians' patients in an hour, a login is
// refused every lookup of a CPF not its own, found or not: the refusal tells
// no more than the answer would. Its own patients are still served.
TEST_F(DisclosureTest, LimitsAndLogsLookupsOfOtherPhysiciansPatients) {
    // Restarts the server with a limit of two foreign lookups per hour. Clearing the log means
    // only this run's lines are counted below.
    m_server->stop();
    m_options.foreignLookupsPerHour = 2;
    m_log.str("");
    startServer();
    auto bia = asBia();
    auto get = [&](const std::string& cpf) { return bia->Get((kResource + "Cadastro/" + cpf).c_str()); };
    // Both lookups within the limit still get kStandIn, not the record.
    for (int i = 0; i < 2; ++i) {
        auto res = get(kOthersCpf);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, kStandIn);
    }
    // The third lookup of the same CPF and a lookup of an unknown CPF both get 429. The refusal
    // therefore does not show whether the CPF exists.
    for (const char* cpf : {kOthersCpf, "00000000191"}) {
        SCOPED_TRACE(cpf);
        auto res = get(cpf);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 429);
        EXPECT_GT(std::atoi(res->get_header_value("Retry-After").c_str()), 0);
    }
    // Past the limit, bia's own patient and the administrator's lookups are still served.
    auto own = get(kBiasCpf);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    EXPECT_NE(own->body.find("Paciente da Bia"), std::string::npos);
    auto admin = client()->Get((kResource + "Cadastro/" + kOthersCpf).c_str());
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->status, 200);

    const std::string log = stopAndReadLog();
    // Counts matches by restarting the search one past each hit. Two lines are expected, one for
    // each allowed lookup, with the CRM in small letters.
    size_t counted = 0;
    for (size_t at = 0; (at = log.find("lookup of another physician's patient: CRM 99999-rj", at)) != std::string::npos;
         ++at)
        ++counted;
    EXPECT_EQ(counted, 2u) << log;
    EXPECT_NE(log.find("past the limit"), std::string::npos) << log;
    // No form of the looked-up CPF may reach the log: not dotted, not digits only, and no leading
    // part of it.
    for (const char* cpfPart : {"111.444", "11144477735", "111444"}) EXPECT_EQ(log.find(cpfPart), std::string::npos);
}
