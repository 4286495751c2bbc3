// Physicians' own logins: each sees whole and changes only the records of his CRM.
#include <nlohmann/json.hpp>

#include "client/exchange.h"
#include "server_fixture.h"

namespace {

constexpr const char* kAna = "ana";
constexpr const char* kAnaPassword = "senha da Ana: 1";
const QString kAnaCrm = QStringLiteral("777-RJ");
const QString kDemoCrm = QStringLiteral("12345-SP");
const std::string kStandIn = R"({"id":2147483647,"crmuf":"outro médico"})";

// The administration login has stored a patient of the demonstration
// physician (record 1); Ana, with a login bound to CRM 777-RJ, one of hers (record 2).
class PhysicianLoginTest : public LocalServerTest {
protected:
    void SetUp() override {
        LocalServerTest::SetUp();
        if (HasFatalFailure()) return;
        addAccount(kAna, kAnaCrm, kAnaPassword);
        ASSERT_EQ(put(*client(), demoPatient), 201);
        ASSERT_EQ(put(*as(kAna, kAnaPassword), anasPatient), 201);
    }

    std::unique_ptr<httplib::Client> as(const char* user, const char* password) {
        auto c = client(false);
        c->set_basic_auth(user, password);
        return c;
    }

    static int put(httplib::Client& c, const TCovid19& r) {
        auto res = c.Put((kResource + "Cadastro").c_str(), json(r), "application/json");
        return res ? res->status : -1;
    }
    static int post(httplib::Client& c, int id, const TCovid19& r) {
        auto res = c.Post((kResource + "Cadastro/" + std::to_string(id)).c_str(), json(r), "application/json");
        return res ? res->status : -1;
    }
    static int get(httplib::Client& c, const char* what) {
        auto res = c.Get((kResource + what).c_str());
        return res ? res->status : -1;
    }

    const TCovid19 demoPatient = patient(QStringLiteral("111.444.777-35"), kDemoCrm);
    const TCovid19 anasPatient = patient(QStringLiteral("529.982.247-25"), kAnaCrm);
};

}  // namespace

TEST_F(PhysicianLoginTest, AnswersAnotherPhysiciansPatientWithAStandInOnly) {
    struct Row {
        const char* name;
        bool asAna;
        const char* cpf;
        std::string body;
    };
    const std::string demoWhole = scalar("SELECT registro FROM cadastro WHERE id = 1");
    const std::string anasWhole = scalar("SELECT registro FROM cadastro WHERE id = 2");
    const Row rows[] = {
        // Neither the record's number nor its physician's CRM.
        {"Ana, another physician's patient", true, "111.444.777-35", kStandIn},
        {"Ana, same patient without the mask", true, "11144477735", kStandIn},
        {"Ana, her own patient", true, "529.982.247-25", anasWhole},
        {"administration, any patient", false, "529.982.247-25", anasWhole},
        {"administration, the other", false, "111.444.777-35", demoWhole},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = row.asAna ? as(kAna, kAnaPassword) : client();
        auto res = c->Get((kResource + "Cadastro/" + row.cpf).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, "{\"result\":[[" + row.body + "]]}");
    }

    // The program reads that answer as a record of another physician than Ana, and nothing more.
    ServerSettings s;
    s.ServerBaseURL = QString::fromStdString(m_server->url());
    s.ServerUserName = QString::fromUtf8(kAna);
    s.ServerPassword = QString::fromUtf8(kAnaPassword);
    TRESTSet rest(s);
    auto seen = rest.GetCadastro(QStringLiteral("111.444.777-35")).Record();
    EXPECT_GT(seen->GetId(), 0);
    EXPECT_NE(seen->GetCRM().toUpper(), kAnaCrm);
    EXPECT_FALSE(seen->GetCRM().isEmpty());
    EXPECT_TRUE(seen->GetPaciente().isEmpty());
    EXPECT_TRUE(seen->GetMedic_conc_coment().isEmpty());
}

TEST_F(PhysicianLoginTest, ChangesOnlyRecordsOfItsOwnCrm) {
    const std::string before = scalar("SELECT registro FROM cadastro WHERE id = 1");
    auto renamed = [](TCovid19 r, const QString& crm) {
        r.SetCRM(crm);
        r.SetPaciente(QStringLiteral("Nome Trocado"));
        return r;
    };
    auto ana = as(kAna, kAnaPassword);
    // Refused: each would write into or name another physician's record.
    EXPECT_EQ(put(*ana, patient(QStringLiteral("390.533.447-05"), kDemoCrm)), 403);
    EXPECT_EQ(post(*ana, 1, renamed(demoPatient, kDemoCrm)), 403);
    EXPECT_EQ(post(*ana, 1, renamed(demoPatient, kAnaCrm)), 403);
    EXPECT_EQ(post(*ana, 2, renamed(anasPatient, kDemoCrm)), 403);
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "2");
    EXPECT_EQ(scalar("SELECT registro FROM cadastro WHERE id = 1"), before);

    // Her own, her CRM in any case.
    EXPECT_EQ(put(*ana, patient(QStringLiteral("390.533.447-05"), QStringLiteral("777-rj"))), 201);
    EXPECT_EQ(post(*ana, 2, renamed(anasPatient, kAnaCrm)), 200);
    EXPECT_NE(scalar("SELECT registro FROM cadastro WHERE id = 2").find("Nome Trocado"), std::string::npos);
    // The administration login keeps the rule of today: the record's own CRM decides.
    EXPECT_EQ(post(*client(), 2, renamed(anasPatient, kAnaCrm)), 200);
    EXPECT_EQ(post(*client(), 2, renamed(anasPatient, kDemoCrm)), 403);
}

TEST_F(PhysicianLoginTest, RefusesWrongAndWithdrawnLoginsAtOnce) {
    struct Row {
        const char* name;
        const char* user;
        const char* password;
        int status;
    };
    const Row rows[] = {
        {"her login", kAna, kAnaPassword, 200},
        {"her login again, remembered", kAna, kAnaPassword, 200},
        {"wrong password", kAna, "senha da Ana: 2", 401},
        {"password with a suffix", kAna, "senha da Ana: 1x", 401},
        {"user in other case", "Ana", kAnaPassword, 401},
        {"unknown user", "beto", kAnaPassword, 401},
        {"administration user with her password", kUser, kAnaPassword, 401},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(get(*as(row.user, row.password), "Sistema/1"), row.status);
    }

    // A new password replaces the old one at once, also for a login checked before.
    {
        Registry r(m_options.dbPath);
        ASSERT_TRUE(r.removeAccount(kAna));
        EXPECT_EQ(get(*as(kAna, kAnaPassword), "Sistema/1"), 401);
        ASSERT_TRUE(r.addAccount({kAna, kAnaCrm.toStdString(), HashPassword("nova senha")}));
    }
    EXPECT_EQ(get(*as(kAna, kAnaPassword), "Sistema/1"), 401);
    EXPECT_EQ(get(*as(kAna, "nova senha"), "Sistema/1"), 200);

    // Moved to another CRM, the same login no longer reaches her patients.
    {
        Registry r(m_options.dbPath);
        ASSERT_TRUE(r.removeAccount(kAna));
        ASSERT_TRUE(r.addAccount({kAna, "999-SP", HashPassword("nova senha")}));
    }
    auto res = as(kAna, "nova senha")->Get((kResource + "Cadastro/529.982.247-25").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "{\"result\":[[" + kStandIn + "]]}");
}

TEST(PasswordHashTest, IsSaltedArgon2id) {
    const std::string hash = HashPassword("s3nha");
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("s3nha"), std::string::npos);
    // Salted: the same password never gives the same text twice.
    EXPECT_NE(HashPassword("s3nha"), hash);
}
