// The operator's account rules: one account per name whatever its case or
// Unicode form, the administration name kept, real CRMs, long passwords.
#include "localserver/account_rules.h"
#include "server_fixture.h"

namespace {

// One table row: the label SCOPED_TRACE shows when an expectation fails, the input, and whether
// the rule should accept it.
struct RuleRow {
    const char* name;
    std::string value;
    bool accepted;
};

}  // namespace

TEST(AccountRulesTest, AcceptsAndRefusesNames) {
    // Names pass with accented letters, dots, digits or inner blanks. They are refused when empty,
    // blank at an edge, holding a colon, a control or zero-width character, or invalid UTF-8, or
    // when they equal the administration name in any case.
    const RuleRow rows[] = {
        {"plain", "ana", true},
        {"accented, composed", "jo\u00e3o", true},
        {"with a dot and digits", "dr.silva2", true},
        {"inner blank", "ana maria", true},
        {"empty", "", false},
        {"one blank", " ", false},
        {"blank around", " ana", false},
        {"tab only", "\t", false},
        {"colon", "a:b", false},
        {"control character", "an\x01" "a", false},
        {"zero-width joiner", "an\u200d" "a", false},
        {"not UTF-8", "an\xff" "a", false},
        {"the administration name", "medico", false},
        {"it in capitals", "MEDICO", false},
        {"it with a capital", "Medico", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each Check function returns an empty optional to accept and a reason to refuse, so
        // acceptance is the negation of has_value(). The second argument is the administration
        // name that the last three rows compare against.
        EXPECT_EQ(!CheckAccountName(row.value, "medico").has_value(), row.accepted);
    }
}

TEST(AccountRulesTest, AcceptsAndRefusesCrms) {
    // A CRM is digits, a hyphen and a state abbreviation in either case. "XX" is no state, and a
    // slash, a missing number, three letters or eleven digits are refused.
    const RuleRow rows[] = {
        {"usual", "12345-SP", true},
        {"short number", "7-AC", true},
        {"state in small letters", "777-rj", true},
        {"Distrito Federal", "123-DF", true},
        {"Tocantins", "123-TO", true},
        {"no state", "99999-XX", false},
        {"no hyphen", "12345SP", false},
        {"slash", "12345/SP", false},
        {"letters in the number", "12a45-SP", false},
        {"no number", "-SP", false},
        {"blank", " ", false},
        {"empty", "", false},
        {"state only", "SP", false},
        {"blank inside", "12345 -SP", false},
        {"three letters", "123-SPX", false},
        {"eleven digits", "12345678901-SP", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(!CheckCrm(row.value).has_value(), row.accepted);
    }
    // CanonicalCrm upper-cases the state, so "777-rj" and "777-RJ" name the same physician.
    EXPECT_EQ(CanonicalCrm("777-rj"), "777-RJ");
}

TEST(AccountRulesTest, AcceptsAndRefusesPasswords) {
    // The minimum counts characters, not bytes: twelve accented letters pass though they take 24
    // bytes in UTF-8, while eleven, at 22 bytes, are refused.
    const RuleRow rows[] = {
        {"twelve characters", "abcdefghijkl", true},
        {"passphrase", "cavalo correto bateria grampo", true},
        {"twelve accented characters, more bytes", "\u00e1\u00e9\u00ed\u00f3\u00fa\u00e3\u00f5\u00e7\u00e0\u00e2\u00ea\u00f4", true},
        {"eleven characters", "abcdefghijk", false},
        {"one character", "1", false},
        {"eleven accented characters, 22 bytes", "\u00e1\u00e9\u00ed\u00f3\u00fa\u00e3\u00f5\u00e7\u00e0\u00e2\u00ea", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto why = CheckNewPassword(row.value);
        EXPECT_EQ(!why.has_value(), row.accepted);
        if (why) {
            // Every refusal's reason must mention a passphrase, so the refused user learns what is
            // asked.
            EXPECT_NE(why->find("passphrase"), std::string::npos) << *why;
        }
    }
}

// The registry itself keeps one account per name key, however it is reached.
TEST_F(LocalServerTest, KeepsOneAccountPerNameWhateverItsCaseOrForm) {
    // The Registry is opened straight on the fixture's database, without the command's rules, so
    // only its own name key can refuse the duplicates below.
    Registry r(m_options.dbPath);
    ASSERT_TRUE(r.addAccount({"drA", "777-RJ", HashPassword("senha longa um")}));
    // Stored composed; the rows below that spell the same name with a plain letter and a combining
    // tilde must still collide with it.
    ASSERT_TRUE(r.addAccount({"jo\u00e3o", "777-RJ", HashPassword("senha longa um")}));
    struct Row {
        const char* name;
        std::string user;
    };
    const Row taken[] = {
        {"same name", "drA"},
        {"capitals", "DRA"},
        {"small letters", "dra"},
        {"decomposed accent", "joa\u0303o"},
        {"decomposed accent, capitals", "JOA\u0303O"},
    };
    for (const auto& row : taken) {
        SCOPED_TRACE(row.name);
        // Another CRM and password, so only the name can make addAccount refuse.
        EXPECT_FALSE(r.addAccount({row.user, "123-SP", HashPassword("senha longa dois")}));
    }
    // Still two accounts: none of the five attempts was stored.
    EXPECT_EQ(r.accounts().size(), 2u);
}

namespace {

// Runs the server program as an operator would, and logs in over HTTP against the fixture's
// running server to see the effect.
class AccountCommandTest : public LocalServerTest {
protected:
    ProgramResult run(const QStringList& args, const QByteArray& input = {}) {
        // Every run targets the fixture's database and its administration user kUser, with the
        // test's arguments after; input carries the password line the account commands are given.
        return RunServerProgram(QStringList{QStringLiteral("--db"), QString::fromStdString(m_options.dbPath),
                                            QStringLiteral("--user"), QString::fromUtf8(kUser)} +
                                    args,
                                input);
    }

    // Status of an authenticated GET of Sistema/1, or -1 when no response came; 200 means the
    // login is accepted, 401 refused.
    int login(const char* user, const char* password) {
        auto c = client(false);
        c->set_basic_auth(user, password);
        auto res = c->Get((kResource + "Sistema/1").c_str());
        return res ? res->status : -1;
    }
};

}  // namespace

TEST_F(AccountCommandTest, AddRefusesWhatTheRulesRefuse) {
    // Ana is added first so the last row can collide with her name written in capitals.
    ASSERT_EQ(run({"account", "add", "777-rj", "ana"}, "senha longa da Ana\n").code, 0);
    struct Row {
        const char* name;
        const char* crm;
        const char* user;
        const char* password;
        int code;
        const char* mentions;
    };
    // Exit code 2 stands for input the rules refuse and 1 for a name already taken; mentions is
    // text the error output must contain.
    const Row rows[] = {
        {"administration name", "123-SP", "Medico", "senha longa do Beto\n", 2, "administration"},
        {"blank name", "123-SP", " ", "senha longa do Beto\n", 2, "blank"},
        {"CRM of no state", "99999-XX", "beto", "senha longa do Beto\n", 2, "12345-SP"},
        {"blank CRM", " ", "beto", "senha longa do Beto\n", 2, "12345-SP"},
        {"short password", "123-SP", "beto", "1\n", 2, "12 characters"},
        {"name taken in capitals", "123-SP", "ANA", "senha longa do Beto\n", 1, "exists"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = run({"account", "add", row.crm, row.user}, row.password);
        EXPECT_EQ(r.code, row.code);
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err;
    }
    // Only Ana is listed, her CRM upper-cased, so none of the refused adds left an account.
    EXPECT_EQ(run({"account", "list"}).out, "ana\t777-RJ\n");
}

TEST_F(AccountCommandTest, PasswdReplacesThePasswordAtOnce) {
    ASSERT_EQ(run({"account", "add", "777-RJ", "ana"}, "senha antiga da Ana\n").code, 0);
    EXPECT_EQ(login("ana", "senha antiga da Ana"), 200);

    // A too-short password exits 2 and the old one keeps working; an unknown account exits 1.
    EXPECT_EQ(run({"account", "passwd", "ana"}, "curta\n").code, 2);
    EXPECT_EQ(login("ana", "senha antiga da Ana"), 200);
    EXPECT_EQ(run({"account", "passwd", "beto"}, "senha nova e longa\n").code, 1);

    auto changed = run({"account", "passwd", "ana"}, "senha nova e longa\n");
    ASSERT_EQ(changed.code, 0) << changed.err;
    // The running server takes it on the next request, also for a login it remembered.
    EXPECT_EQ(login("ana", "senha antiga da Ana"), 401);
    EXPECT_EQ(login("ana", "senha nova e longa"), 200);
    EXPECT_EQ(run({"account", "list"}).out, "ana\t777-RJ\n");
}
