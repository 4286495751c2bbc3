// Exports for researchers: no direct identifier, stable pseudonyms, cells a
// spreadsheet never runs, files for their owner alone, and demonstration data.
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "csv_rows.h"
#include "checks/cpf.h"
#include "localserver/case_export.h"
#include "localserver/deidentify.h"
#include "localserver/demo_data.h"
#include "localserver/json_input.h"
#include "server_fixture.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// The cell of `column` in each row after the header.
std::vector<std::string> columnOf(const Table& rows, const std::string& column) {
    // Returns an empty list when there is no header row, so a test on an empty export fails on
    // sizes rather than crashing here.
    std::vector<std::string> cells;
    if (rows.empty()) return cells;
    // Looks the column up in the header row only; `at` is the column's index, or the header's
    // length when the name is absent.
    auto at = std::find(rows[0].begin(), rows[0].end(), column) - rows[0].begin();
    // A missing column is a non-fatal failure: the test goes on with an empty list, and any later
    // index into it or size check fails visibly.
    if (at == static_cast<long>(rows[0].size())) {
        ADD_FAILURE() << "no column " << column;
        return cells;
    }
    // `at()` throws on a row shorter than the header, so a ragged CSV stops the test rather than
    // reading past a row.
    for (size_t r = 1; r < rows.size(); ++r) cells.push_back(rows[r].at(at));
    return cells;
}

// Adds two helpers: storing cases the way a client would, and exporting straight from a registry
// file.
class ResearchExportTest : public LocalServerTest {
protected:
    // Stores a case through the server: the test's filled record with `members` over it.
    void store(const QString& cpf, const nlohmann::json& members = nlohmann::json::object()) {
        // Parses into `ordered_json` so the record keeps its member order when overlaid and dumped
        // again.
        auto record = nlohmann::ordered_json::parse(json(patient(cpf, QStringLiteral("9876543-RJ"))));
        // Each member in `members` replaces the record's value or is added; an empty object leaves
        // the filled record as it is.
        for (auto it = members.begin(); it != members.end(); ++it) record[it.key()] = it.value();
        auto res = client()->Put((kResource + "Cadastro").c_str(), record.dump(), "application/json");
        ASSERT_TRUE(res);
        // These assertions are fatal only within `store`: a failed store returns from here, and
        // the calling test goes on.
        ASSERT_EQ(res->status, 201) << res->body;
    }

    // Opens its own `Registry` on `location`, or on the fixture's database when `location` is
    // empty, and writes the whole export into a string.
    std::string exported(ExportFormat format, ExportFields fields, const std::string& location = {}) {
        Registry registry(location.empty() ? m_options.dbPath : location);
        std::ostringstream out;
        ExportCases(registry, out, format, {}, fields);
        return out.str();
    }
};

}  // namespace

TEST_F(ResearchExportTest, LeavesNoIdentifierInEitherFormat) {
    // Every member the export must leave out holds a text of its own.
    nlohmann::json members = {{"nascimento", "01/02/1980"}, {"data_ini_sint_grip", "15/03/2021"},
                              {"paciente_uf_moradia", "RJ"}, {"diagnostico", "Esclerose Múltipla"}};
    // Every spelling of the first patient's CPF, the other identifier and the birth date,
    // including the JSON-escaped and ISO forms, must be absent from both exports.
    std::vector<std::string> identifiers = {
        "111.444.777-35", "11144477735", "111444777", "9876543-RJ", "9876543",
        "01/02/1980",     "01\\/02\\/1980", "1980-02-01", "01021980",
    };
    // Each member marked `Dropped`, except `id`, gets a text of its own, so a leak of any such
    // member can be traced to its name.
    for (const auto& m : DeidentifiedMembers()) {
        if (m.treatment != Treatment::Dropped || m.member == "id") continue;
        members[m.member] = "Segredo " + m.member;
        identifiers.push_back("Segredo " + m.member);
    }
    store(QStringLiteral("111.444.777-35"), members);
    // The second case has no symptom start, so its age must come from the record's date instead.
    store(QStringLiteral("529.982.247-25"), {{"nascimento", "20/12/1990"}, {"data_ini_sint_grip", ""}});
    // The search finds them where they are: in the whole export.
    const std::string whole = exported(ExportFormat::Csv, ExportFields::Whole);
    // Checks that the planted texts do show up in the whole export; without this, the absence
    // checks below could pass because the texts were never stored.
    for (const auto& id : {"Segredo paciente", "Segredo mae", "111.444.777-35", "9876543-RJ", "01/02/1980"})
        EXPECT_NE(whole.find(id), std::string::npos) << id;

    const std::string csv = exported(ExportFormat::Csv, ExportFields::Deidentified);
    const std::string jsonl = exported(ExportFormat::Jsonl, ExportFields::Deidentified);
    // The key must already exist after the deidentified exports above; it is itself added to the
    // texts that must not appear.
    const std::string key = scalar("SELECT chave FROM chave_pseudonimo");  // made by the first export
    ASSERT_EQ(key.size(), 64u);
    identifiers.push_back(key);
    for (const auto& id : identifiers) {
        EXPECT_EQ(csv.find(id), std::string::npos) << id << " in\n" << csv;
        EXPECT_EQ(jsonl.find(id), std::string::npos) << id << " in\n" << jsonl;
    }

    // What stays: the answers, and the age at the symptom start, else at the record's date (2024-03-05).
    const Table rows = parseCsv(csv);
    // A header row plus one row per stored case.
    ASSERT_EQ(rows.size(), 3u) << csv;
    // Worked ages: 01/02/1980 to 15/03/2021 is 41; 20/12/1990 to the record's date 2024-03-05 is
    // 33, since that December birthday has not yet come.
    EXPECT_EQ(columnOf(rows, "idade"), (std::vector<std::string>{"41", "33"}));
    EXPECT_EQ(columnOf(rows, "diagnostico")[0], "Esclerose Múltipla");
    EXPECT_EQ(columnOf(rows, "paciente_uf_moradia")[0], "RJ");
    EXPECT_EQ(columnOf(rows, "usava_dmd_nataliz")[0], "true");
    EXPECT_EQ(columnOf(rows, "data_ini_sint_grip")[0], "15/03/2021");
    std::istringstream lines(jsonl);
    std::string line;
    std::vector<nlohmann::json> records;
    while (std::getline(lines, line)) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["idade"], 41);
    EXPECT_EQ(records[0]["usava_dmd_nataliz"], true);
    // Both formats must give the same pseudonym for the same patient.
    EXPECT_EQ(records[0]["paciente_pseudonimo"], columnOf(rows, "paciente_pseudonimo")[0]);
    // The JSON record has as many members as the CSV has columns.
    EXPECT_EQ(records[0].size(), rows[0].size());
}

TEST_F(ResearchExportTest, DecidesEveryMemberOfTheCaseRecord) {
    // A member without a decision would be left out of research silently.
    std::vector<std::string> decided;
    // The comparison is of two ordered lists, so the decisions must follow the record's member
    // order as well as cover every member.
    for (const auto& m : DeidentifiedMembers()) decided.push_back(m.member);
    std::vector<std::string> members;
    for (const auto& m : Covid19Members()) members.push_back(m.name);
    EXPECT_EQ(decided, members);
}

TEST_F(ResearchExportTest, PseudonymIsStableAcrossExportsAndDiffersPerPatient) {
    const std::vector<QString> cpfs = {QStringLiteral("111.444.777-35"), QStringLiteral("529.982.247-25"),
                                       QStringLiteral("390.533.447-05")};
    for (const auto& cpf : cpfs) store(cpf);
    auto pseudonyms = [&](const std::string& location = {}) {
        return columnOf(parseCsv(exported(ExportFormat::Csv, ExportFields::Deidentified, location)),
                        "paciente_pseudonimo");
    };
    const auto first = pseudonyms();
    ASSERT_EQ(first.size(), 3u);
    // Three distinct pseudonyms for three distinct CPFs, each 32 characters long.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 3u);
    for (const auto& p : first) EXPECT_EQ(p.size(), 32u) << p;
    // A second export opens a new `Registry` and must find the same stored key.
    EXPECT_EQ(pseudonyms(), first);  // another export, another connection: the same key
    // A case stored later leaves the earlier pseudonyms as they were.
    store(QStringLiteral("714.602.380-01"));
    auto again = pseudonyms();
    ASSERT_EQ(again.size(), 4u);
    // The first three rows keep their pseudonyms, so adding a case neither reorders the earlier
    // rows nor changes their pseudonyms.
    EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 3), first);
    // All of the physician's cases carry one pseudonym of the CRM.
    auto doctors = columnOf(parseCsv(exported(ExportFormat::Csv, ExportFields::Deidentified)), "medico_pseudonimo");
    // Every case was stored by the fixture's one physician, so exactly one physician pseudonym
    // appears.
    EXPECT_EQ(std::set<std::string>(doctors.begin(), doctors.end()).size(), 1u);
    // A physician pseudonym never equals any of the patient pseudonyms.
    EXPECT_EQ(std::find(first.begin(), first.end(), doctors[0]), first.end());

    // Another registry has its own key: the pseudonym is no plain hash of the CPF.
    const std::string other = m_dir.filePath("outro.sqlite").toStdString();
    {
        // The scope closes this registry before the export opens the same file again.
        Registry registry(other);
        std::vector<TCovid19> cases = {patient(cpfs[0])};
        ASSERT_EQ(registry.insertRecords(cases), 1u);
    }
    const auto elsewhere = pseudonyms(other);
    ASSERT_EQ(elsewhere.size(), 1u);
    // Same CPF, other registry file: the pseudonym differs because each registry has its own key.
    EXPECT_NE(elsewhere[0], first[0]);
}

// The age counts whole years, from the birth date to the symptom start, falling back to the
// record's date; unreadable, inverted or implausible dates give no age.
TEST(AgeTest, CountsWholeYearsToTheSymptomStartOrTheRecordsDate) {
    struct Row {
        const char* name;
        const char* birth;
        const char* symptomStart;
        const char* recorded;
        std::optional<int> age;
    };
    const Row rows[] = {
        {"birthday passed", "10/03/1980", "15/03/2021", "2024-01-01T00:00:00.000Z", 41},
        {"birthday to come", "20/03/1980", "15/03/2021", "2024-01-01T00:00:00.000Z", 40},
        {"on the birthday", "15/03/1980", "15/03/2021", "2024-01-01T00:00:00.000Z", 41},
        {"born on 29 February", "29/02/1980", "28/02/2021", "", 40},
        {"no symptom start", "10/03/1980", "", "2024-03-05T10:20:30.250Z", 43},
        {"symptom start unreadable", "01/03/1980", "março", "2024-03-05T10:20:30.250Z", 44},
        {"birth date as yyyy-mm-dd", "1980-03-10", "15/03/2021", "", 41},
        {"no date at all", "10/03/1980", "", "1899-12-30T00:00:00.000Z", std::nullopt},
        {"birth date unreadable", "10/13/1980", "15/03/2021", "", std::nullopt},
        {"born after the symptoms", "01/01/2022", "15/03/2021", "", std::nullopt},
        {"not a plausible age", "01/01/1850", "15/03/2021", "", std::nullopt},
    };
    // `row.name` in the failure message tells which case failed.
    for (const Row& row : rows) EXPECT_EQ(AgeInYears(row.birth, row.symptomStart, row.recorded), row.age) << row.name;
}

// Runs the formula test once for each field set, so the apostrophe rule holds in both the whole
// and the deidentified export.
class FormulaCellTest : public ResearchExportTest, public ::testing::WithParamInterface<ExportFields> {};

TEST_P(FormulaCellTest, TextThatASpreadsheetWouldRunGetsAnApostrophe) {
    struct Row {
        const char* name;
        const char* typed;
        const char* cell;
    };
    // Only a leading `=`, `+`, `-`, `@`, tab or carriage return gets the apostrophe: `-2+3`
    // becomes `'-2+3`, `1=1` stays, and `'=1` gets no second apostrophe.
    const Row rows[] = {
        {"equals", "=HYPERLINK(\"http://example.org\",\"x\")", "'=HYPERLINK(\"http://example.org\",\"x\")"},
        {"plus", "+1+2", "'+1+2"},
        {"minus", "-2+3", "'-2+3"},
        {"at", "@SUM(1)", "'@SUM(1)"},
        {"tab", "\t=1", "'\t=1"},
        {"carriage return", "\r=1", "'\r=1"},
        {"equals inside", "1=1", "1=1"},
        {"quoted already", "'=1", "'=1"},
        {"plain", "14", "14"},
        {"empty", "", ""},
    };
    const std::vector<QString> cpfs = {
        QStringLiteral("111.444.777-35"), QStringLiteral("529.982.247-25"), QStringLiteral("390.533.447-05"),
        QStringLiteral("714.602.380-01"), QStringLiteral("987.654.321-00"), QStringLiteral("123.456.789-09"),
        QStringLiteral("935.411.347-80"), QStringLiteral("000.000.001-91"), QStringLiteral("248.438.034-80"),
        QStringLiteral("868.235.370-42"),
    };
    // One case per row; the CPFs differ so that each row is stored as its own case.
    ASSERT_EQ(std::size(rows), cpfs.size());
    for (size_t i = 0; i < cpfs.size(); ++i)
        store(cpfs[i], {{"tempo_duracao_covid19", rows[i].typed}, {"res_per_infec_hemog_lt", rows[i].typed}});

    const Table table = parseCsv(exported(ExportFormat::Csv, GetParam()));
    const auto duration = columnOf(table, "tempo_duracao_covid19");
    const auto lymphocytes = columnOf(table, "res_per_infec_hemog_lt");
    // A boolean column must come out as plain `true`, untouched by the apostrophe rule.
    const auto flags = columnOf(table, "usava_dmd_nataliz");
    ASSERT_EQ(duration.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(duration[i], rows[i].cell) << rows[i].name;
        EXPECT_EQ(lymphocytes[i], rows[i].cell) << rows[i].name;
        EXPECT_EQ(flags[i], "true") << rows[i].name;
    }
}

// The name generator gives each instance a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(BothExports, FormulaCellTest,
                         ::testing::Values(ExportFields::Whole, ExportFields::Deidentified),
                         [](const auto& info) { return info.param == ExportFields::Whole ? "Whole" : "Deidentified"; });

// The operator's commands as run from the shell.
class ExportCommandTest : public ResearchExportTest {
protected:
    struct Result {
        int code;
        std::string out, err;
    };
    // Runs the built server program with its own arguments, always against the fixture's database.
    Result run(QStringList args) {
        // The program is found relative to this test's executable: in the `localserver` folder
        // beside the folder that holds the test.
        auto self = std::filesystem::read_symlink("/proc/self/exe");
        const QString program =
            QString::fromStdString((self.parent_path().parent_path() / "localserver" / "VaskarolLocalServer").string());
        QProcess p;
        // Prepending the path and then `--db` puts `--db <path>` ahead of the command's own
        // arguments.
        args.prepend(QString::fromStdString(m_options.dbPath));
        args.prepend(QStringLiteral("--db"));
        p.start(program, args);
        // Closing stdin means a command that reads input sees its end rather than waiting.
        p.closeWriteChannel();
        // A timeout is a non-fatal failure; the exit code and output read below then come from a
        // program that did not finish.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }
    static std::string read(const std::string& path) {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ExportCommandTest, WritesANewFileForItsOwnerAloneAndNeverReplacesOne) {
    // Fills 25 demonstration cases into the otherwise empty database.
    ASSERT_EQ(run({QStringLiteral("demo-data"), QStringLiteral("25")}).code, 0);
    const QStringList csv = {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                             QStringLiteral("--deidentify")};
    const Result toStdout = run(csv);
    ASSERT_EQ(toStdout.code, 0) << toStdout.err;
    // 25 cases plus the header row.
    EXPECT_EQ(parseCsv(toStdout.out).size(), 26u);

    const std::string file = m_dir.filePath("pesquisa.csv").toStdString();
    const Result toFile = run(csv + QStringList{QStringLiteral("--output"), QString::fromStdString(file)});
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    // With `--output`, stdout stays empty and the file holds exactly what stdout held before.
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(read(file), toStdout.out);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so the mode must be
    // exactly owner read and write.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // What stands at the name already is left as it was.
    const std::string target = m_dir.filePath("alvo.txt").toStdString();
    std::ofstream(target) << "anterior";
    const std::string link = m_dir.filePath("ligacao.csv").toStdString();
    const std::string dangling = m_dir.filePath("pendente.csv").toStdString();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // The second link points at a name that does not exist; the export must not create that file
    // through it.
    ASSERT_EQ(::symlink(m_dir.filePath("nada.txt").toStdString().c_str(), dangling.c_str()), 0);
    struct Row {
        const char* name;
        std::string path;
        const char* says;
    };
    const Row rows[] = {
        {"an earlier export", file, "exists already"},
        {"a link to a file", link, "exists already"},
        {"a link to nothing", dangling, "exists already"},
        {"a folder that is missing", m_dir.filePath("falta/x.csv").toStdString(), "cannot create"},
    };
    // Each of these must fail with exit code 1 and a message on stderr naming the reason.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result refused = run(csv + QStringList{QStringLiteral("--output"), QString::fromStdString(row.path)});
        EXPECT_EQ(refused.code, 1);
        EXPECT_NE(refused.err.find(row.says), std::string::npos) << refused.err;
    }
    // After the refusals, the earlier export, the link's target and the dangling link's missing
    // target are all as they were.
    EXPECT_EQ(read(file), toStdout.out);
    EXPECT_EQ(read(target), "anterior");
    EXPECT_FALSE(QFile::exists(m_dir.filePath("nada.txt")));
}

TEST_F(ExportCommandTest, HelpTellsAboutTheApostrophe) {
    // The apostrophe rule must be spelled out in the help text, with each character it applies to.
    const Result help = run({QStringLiteral("--help")});
    EXPECT_NE(help.out.find("starting with =, +, -, @, a tab or a carriage return"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("leading apostrophe"), std::string::npos);
}

class DemoDataTest : public LocalServerTest {};

TEST_F(DemoDataTest, AddsTheCasesAskedForWithValidDistinctCpfs) {
    auto c = client();
    // One case stored through the server first, to show demonstration data leaves existing cases
    // alone.
    ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), json(patient(QStringLiteral("111.444.777-35"))),
                     "application/json")->status,
              201);
    constexpr long kCases = 400;
    {
        Registry registry(m_options.dbPath);
        std::ostringstream progress;
        // A fixed seed makes the generated set repeatable; the call returns how many cases it
        // added, and the progress text must report the last one.
        EXPECT_EQ(FillDemoData(registry, kCases, 20201, &progress), kCases);
        EXPECT_NE(progress.str().find("400 of 400"), std::string::npos) << progress.str();
    }
    // 400 demonstration cases plus the one stored first.
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), std::to_string(kCases + 1));
    // Each stored text carries the number it is stored under, as the server's own.
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro WHERE registro NOT LIKE '{\"id\":' || id || ',%'"), "0");

    static const std::set<std::string> states = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                                  "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                                  "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    std::set<std::string> cpfKeys, seenStates, crms;
    std::map<std::string, int> diagnoses, outcomes, sexes;
    int onDrug = 0;
    // `id > 1` skips the case stored first, leaving only the generated ones.
    for (const auto& row : query("SELECT cpf_chave, registro FROM cadastro WHERE id > 1")) {
        const auto r = JsonToObject<TCovid19>(QString::fromStdString(row[1]));
        EXPECT_TRUE(ValidaCPF(r->GetPacienteCpf())) << r->GetPacienteCpf().toStdString();
        // The stored key must match what `Registry::cpfKey` computes from the record's own CPF.
        EXPECT_EQ(row[0], Registry::cpfKey(r->GetPacienteCpf()));
        cpfKeys.insert(row[0]);
        EXPECT_TRUE(states.count(r->GetPacienteUFMoradia().toStdString())) << r->GetPacienteUFMoradia().toStdString();
        seenStates.insert(r->GetPacienteUFMoradia().toStdString());
        crms.insert(r->GetCRM().toStdString());
        ++diagnoses[r->GetDiagnosticoOutros() ? "outra" : r->GetDiagnostico().toStdString()];
        ++sexes[r->GetSexoGenero().toStdString()];
        // Each case counts once, by its gravest outcome: death, then ICU, then hospital, then
        // home.
        ++outcomes[r->GetEst_grip_obito()          ? "obito"
                   : r->GetEst_grip_trat_hosp_uti() ? "uti"
                   : r->GetEst_grip_trat_hosp()     ? "hospital"
                   : r->GetEst_grip_trat_domic()    ? "domicilio"
                                                    : "nenhum"];
        const QDate start = QDate::fromString(r->GetData_ini_sint_grip(), QStringLiteral("dd/MM/yyyy"));
        // Every symptom start lies between 1 March 2020 and 31 December 2021.
        EXPECT_TRUE(start >= QDate(2020, 3, 1) && start <= QDate(2021, 12, 31)) << r->GetData_ini_sint_grip().toStdString();
        // An empty record date means the age must come from the symptom start.
        const auto age = AgeInYears(r->GetDataNascimento().toStdString(), r->GetData_ini_sint_grip().toStdString(), "");
        ASSERT_TRUE(age);
        EXPECT_TRUE(*age >= 18 && *age <= 82) << *age;
        // The neurological disease began before COVID-19, typed as month/year.
        const QDate onset = QDate::fromString(r->GetDataInicioDoencaNeuro(), QStringLiteral("MM/yyyy"));
        EXPECT_TRUE(onset.isValid() && onset < start) << r->GetDataInicioDoencaNeuro().toStdString();
        onDrug += r->GetUsavaDMD() == QStringLiteral("Sim");
        EXPECT_TRUE(r->GetTermo_aceite());
    }
    // 400 distinct keys: no two generated cases share a CPF.
    EXPECT_EQ(cpfKeys.size(), static_cast<size_t>(kCases));
    // None of the generated rows carries the first case's key.
    EXPECT_FALSE(cpfKeys.count("11144477735"));  // the case stored before is untouched
    EXPECT_GT(seenStates.size(), 15u);
    EXPECT_GT(crms.size(), 3u);
    // Shapes the panel shows: mostly MS, mostly women, mostly treated at home, some deaths.
    EXPECT_GT(diagnoses["Esclerose Múltipla"], diagnoses["Espectro das desordens da neuromielite óptica"]);
    EXPECT_GT(diagnoses["Espectro das desordens da neuromielite óptica"], 0);
    EXPECT_GT(diagnoses["outra"], 0);
    EXPECT_GT(sexes["Feminino"], sexes["Masculino"]);
    EXPECT_GT(outcomes["domicilio"], kCases / 2);
    EXPECT_GT(outcomes["hospital"], 0);
    EXPECT_GT(outcomes["uti"], 0);
    EXPECT_GT(outcomes["obito"], 0);
    // A case with none of the outcomes would mean the generator left the outcome empty.
    EXPECT_EQ(outcomes["nenhum"], 0);
    EXPECT_GT(onDrug, kCases / 2);
    // The demonstration physicians are known to the registry.
    for (const auto& crm : crms) {
        // A fresh `Registry` per CRM; each demonstration physician must be found.
        Registry registry(m_options.dbPath);
        EXPECT_TRUE(registry.findPhysician(QString::fromStdString(crm))) << crm;
    }
}

TEST(RandomCpfTest, DrawsCpfsValidByTheirCheckDigits) {
    // Fixed seed for a repeatable draw.
    std::mt19937_64 rng(7);
    std::set<std::string> drawn;
    for (int i = 0; i < 2000; ++i) {
        const std::string cpf = RandomCpf(rng);
        ASSERT_TRUE(ValidaCPF(QString::fromStdString(cpf))) << cpf;
        // 14 characters: the punctuated form, as in the CPFs typed in the tests above.
        ASSERT_EQ(cpf.size(), 14u);
        drawn.insert(cpf);
    }
    // Allows at most nine repeats among 2000 draws.
    EXPECT_GT(drawn.size(), 1990u);
}
