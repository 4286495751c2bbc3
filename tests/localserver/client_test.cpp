// The local server through the program's own client set.
#include "records/covid19_sistema.h"
#include "client/exchange.h"
#include "server_fixture.h"
#include "vk_version.h"

namespace {

class ThroughClientTest : public LocalServerTest {
protected:
    ServerSettings settings(const char* user = kUser, const char* password = kPassword) const {
        ServerSettings s;
        s.ServerBaseURL = QString::fromStdString(m_server->url());
        s.ServerUserName = QString::fromUtf8(user);
        s.ServerPassword = QString::fromUtf8(password);
        return s;
    }

    static QString envelope(const QString& operacao, int idCovid19, const TCovid19& record) {
        TCovid19Json e;
        e.operacao = operacao;
        e.id_covid19 = idCovid19;
        e.ip = QStringLiteral("192.0.2.7");
        e.nomecomputador = QStringLiteral("CONSULTORIO-1");
        e.jsonstring = ObjectToJsonString(record);
        return ObjectToJsonString(e);
    }
};

}  // namespace

TEST_F(ThroughClientTest, ThePatientsWholeLife) {
    TRESTSet rest(settings());

    auto sistema = rest.GetSistema().Record();
    EXPECT_EQ(sistema->Valor, QStringLiteral(VK_VERSION));
    EXPECT_FALSE(sistema->BloqueiaVersao);

    // The physician is known, whatever the case of his CRM.
    auto medico = rest.GetMedico(QStringLiteral("12345-sp")).Record();
    EXPECT_GT(medico->GetId(), 0);
    EXPECT_EQ(medico->GetCRM(), QStringLiteral("12345-SP"));
    EXPECT_EQ(medico->GetMedico(), QStringLiteral("Dra. Demonstração da Silva"));
    EXPECT_TRUE(medico->GetPaciente().isEmpty());

    // A new patient: nothing stored yet, then envelope and record.
    const QString cpf = QStringLiteral("123.456.789-09");
    EXPECT_EQ(rest.GetCadastro(cpf).Record()->GetId(), 0);
    TCovid19 record = patient(cpf);
    const QString insertEnvelope = envelope(QStringLiteral("Insert"), 0, record);
    EXPECT_EQ(rest.Write(TRESTWrite::Envelope, insertEnvelope).StatusCode, 201);
    EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(record)).StatusCode, 201);

    // Looked up again: the same record under its new number.
    auto stored = rest.GetCadastro(cpf).Record();
    const int id = stored->GetId();
    ASSERT_GT(id, 0);
    record.SetId(id);
    EXPECT_EQ(*stored, record);

    // Its physician changes it.
    record.SetPaciente(QStringLiteral("João da Conceição Filho"));
    record.SetMorb_has(true);
    const QString updateEnvelope = envelope(QStringLiteral("Update"), id, record);
    rest.Write(TRESTWrite::Envelope, updateEnvelope);
    EXPECT_EQ(rest.Write(TRESTWrite::ChangedRecord, ObjectToJsonString(record), QString::number(id)).StatusCode, 200);
    EXPECT_EQ(*rest.GetCadastro(cpf).Record(), record);

    // Another physician may not; the record stays as it was.
    TCovid19 foreign = record;
    foreign.SetCRM(QStringLiteral("54321-RJ"));
    foreign.SetPaciente(QStringLiteral("Outro Nome"));
    EXPECT_EQ(rest.Write(TRESTWrite::ChangedRecord, ObjectToJsonString(foreign), QString::number(id)).StatusCode, 403);
    EXPECT_EQ(*rest.GetCadastro(cpf).Record(), record);
    // The same physician typing his CRM in small letters still may.
    TCovid19 sameDoctor = record;
    sameDoctor.SetCRM(QStringLiteral("12345-sp"));
    EXPECT_EQ(rest.Write(TRESTWrite::ChangedRecord, ObjectToJsonString(sameDoctor), QString::number(id)).StatusCode, 200);

    // The audit trail holds both envelopes as they were sent.
    auto audit = query("SELECT operacao, id_covid19, ip, nome_computador, texto, recebido_em FROM auditoria ORDER BY id");
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0][0], "Insert");
    EXPECT_EQ(audit[0][1], "0");
    EXPECT_EQ(audit[0][2], "192.0.2.7");
    EXPECT_EQ(audit[0][3], "CONSULTORIO-1");
    EXPECT_EQ(audit[0][4], insertEnvelope.toStdString());
    EXPECT_FALSE(audit[0][5].empty());
    EXPECT_EQ(audit[1][0], "Update");
    EXPECT_EQ(audit[1][1], std::to_string(id));
    EXPECT_EQ(audit[1][4], updateEnvelope.toStdString());
}

TEST_F(ThroughClientTest, LearnsAPhysicianFromHisFirstRecord) {
    TRESTSet rest(settings());
    const QString crm = QStringLiteral("77/777-MG");  // a slash travels as %2F
    EXPECT_EQ(rest.GetMedico(crm).Record()->GetId(), 0);

    TCovid19 record = patient(QStringLiteral("529.982.247-25"), crm);
    record.SetMedico(QStringLiteral("Dr. Ângelo Novo"));
    record.SetMedicoEmail(QStringLiteral("angelo@example.org"));
    record.SetMedicoTelefone(QStringLiteral("(31) 2222-1111"));
    record.SetMedicoSus(false);
    record.SetMedicoConv(true);
    record.SetMedicoPart(true);
    record.SetQualServico(QStringLiteral("Clínica Central"));
    ASSERT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(record)).StatusCode, 201);

    auto medico = rest.GetMedico(QStringLiteral("77/777-mg")).Record();
    EXPECT_GT(medico->GetId(), 0);
    EXPECT_EQ(medico->GetCRM(), crm);
    EXPECT_EQ(medico->GetMedico(), record.GetMedico());
    EXPECT_EQ(medico->GetMedicoEmail(), record.GetMedicoEmail());
    EXPECT_EQ(medico->GetMedicoTelefone(), record.GetMedicoTelefone());
    EXPECT_FALSE(medico->GetMedicoSus());
    EXPECT_TRUE(medico->GetMedicoConv());
    EXPECT_TRUE(medico->GetMedicoPart());
    EXPECT_EQ(medico->GetQualServico(), record.GetQualServico());
    // Only the physician's fields: no patient data leaks into a physician lookup.
    EXPECT_TRUE(medico->GetPaciente().isEmpty());
    EXPECT_TRUE(medico->GetPacienteCpf().isEmpty());
}

TEST_F(ThroughClientTest, AnswersTheClientsErrorsWithTheirStatus) {
    TRESTSet rest(settings());
    const QString cpf = QStringLiteral("123.456.789-09");
    ASSERT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(patient(cpf))).StatusCode, 201);

    // 409: the CPF has a record already, also when written without its mask.
    EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(patient(cpf))).StatusCode, 409);
    const TRESTResponse unmasked = rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(patient(QStringLiteral("12345678909"))));
    EXPECT_EQ(unmasked.StatusCode, 409);
    EXPECT_NE(unmasked.Content.indexOf(QStringLiteral("\"error\"")), -1);
    // 404: no record under that number.
    EXPECT_EQ(rest.Write(TRESTWrite::ChangedRecord, ObjectToJsonString(patient(cpf)), QStringLiteral("4711")).StatusCode, 404);
    // 413: a record over the size limit.
    TCovid19 big = patient(QStringLiteral("529.982.247-25"));
    big.SetMedic_conc_coment(QString(600 * 1024, QChar(u'é')));  // 6 bytes each once escaped
    EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(big)).StatusCode, 413);
    // 400: a body that is not a record.
    EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, QStringLiteral("{\"crmuf\":")).StatusCode, 400);
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "1");
}

TEST_F(ThroughClientTest, RefusesWrongCredentials) {
    struct Row {
        const char* name;
        const char* user;
        const char* password;
    };
    const Row rows[] = {
        {"no credentials", "", ""},
        {"wrong password", kUser, "errada"},
        {"wrong user", "outro", kPassword},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TRESTSet rest(settings(row.user, row.password));
        EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(patient(QStringLiteral("123.456.789-09")))).StatusCode, 401);
        // A lookup reads the JSON error object as a record in which nothing matches.
        const TRESTLookup<TCovid19> medico = rest.GetMedico(QStringLiteral("12345-SP"));
        EXPECT_EQ(medico.Record()->GetId(), 0);
        EXPECT_EQ(medico.StatusCode, 401);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "0");
}
