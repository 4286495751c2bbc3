/*
 * Draws synthetic case records for the demonstration registry from one seeded generator. Draw
 * wraps a 64-bit Mersenne Twister that every draw of every case shares. demoCase makes its draws
 * in a fixed order and builds one TCovid19: physician, patient, diagnosis, then age, place, tests,
 * treatment and comorbidities. The treatment, comorbidities and age multiply into a risk that
 * weighs the outcome, and the outcome in turn weighs the symptoms and the duration. FillDemoData
 * stores the cases in batches and draws new ones until the registry has accepted the count asked
 * for. Reordering, adding or removing a draw changes every later case for a given seed.
 */
#include "demo_data.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <cmath>
#include <vector>

#include "registry.h"

namespace {

struct State {
    const char* uf;
    const char* capital;
    const char* region;
    // discrete_distribution normalises the weights, so they need not add up to 100. They add up to
    // 100.6 here, which gives SP 21.9/100.6, about 21.8%.
    double weight;  // share of the population, in percent
};

// Only the capital is written as the city of residence, so every demonstration patient lives in a
// state capital.
const std::array<State, 27> kStates = {{
    {"SP", "São Paulo", "Sudeste", 21.9},   {"MG", "Belo Horizonte", "Sudeste", 10.1},
    {"RJ", "Rio de Janeiro", "Sudeste", 8.2}, {"BA", "Salvador", "Nordeste", 7.0},
    {"PR", "Curitiba", "Sul", 5.5},          {"RS", "Porto Alegre", "Sul", 5.4},
    {"PE", "Recife", "Nordeste", 4.6},       {"CE", "Fortaleza", "Nordeste", 4.3},
    {"PA", "Belém", "Norte", 4.1},           {"SC", "Florianópolis", "Sul", 3.6},
    {"GO", "Goiânia", "Centro-Oeste", 3.4},  {"MA", "São Luís", "Nordeste", 3.4},
    {"AM", "Manaus", "Norte", 2.0},          {"ES", "Vitória", "Sudeste", 1.9},
    {"PB", "João Pessoa", "Nordeste", 1.9},  {"RN", "Natal", "Nordeste", 1.7},
    {"MT", "Cuiabá", "Centro-Oeste", 1.7},   {"AL", "Maceió", "Nordeste", 1.6},
    {"PI", "Teresina", "Nordeste", 1.6},     {"DF", "Brasília", "Centro-Oeste", 1.5},
    {"MS", "Campo Grande", "Centro-Oeste", 1.3}, {"SE", "Aracaju", "Nordeste", 1.1},
    {"RO", "Porto Velho", "Norte", 0.9},     {"TO", "Palmas", "Norte", 0.8},
    {"AC", "Rio Branco", "Norte", 0.4},      {"AP", "Macapá", "Norte", 0.4},
    {"RR", "Boa Vista", "Norte", 0.3},
}};

struct Physician {
    const char* crm;
    const char* name;
    const char* phone;
};

// Clearly not real physicians: the CRMs carry DEMO, the addresses example.org.
const std::array<Physician, 6> kPhysicians = {{
    {"DEMO01-SP", "Dra. Ana Demonstração", "(11) 0000-0001"},
    {"DEMO02-RJ", "Dr. Bruno Demonstração", "(21) 0000-0002"},
    {"DEMO03-MG", "Dra. Carla Demonstração", "(31) 0000-0003"},
    {"DEMO04-BA", "Dr. Davi Demonstração", "(71) 0000-0004"},
    {"DEMO05-RS", "Dra. Elisa Demonstração", "(51) 0000-0005"},
    {"DEMO06-PE", "Dr. Fábio Demonstração", "(81) 0000-0006"},
}};

using Setter = void (TCovid19::*)(const bool&);

// The treatments of the DMD tab, with their weights among those who took one.
struct Drug {
    // Called on the record through the member pointer to tick that treatment's box. Its identity
    // is also compared below to find prednisone and mycophenolate.
    Setter set;
    // Each weight column adds up to 98. For NMO, only the six drugs with a nonzero NMO weight can
    // be drawn, rituximab with 34/98, about 35%. A case of the other diagnosis uses the EM column.
    double weightEm;
    double weightNmo;
    // When set, the risk that weighs the outcome doubles.
    bool antiCd20;  // weighs on the severity of COVID-19
};

const std::array<Drug, 15> kDrugs = {{
    {&TCovid19::SetUsavaDmdAcetGlat, 14, 0, false},  {&TCovid19::SetUsavaDmdBetaIM, 6, 0, false},
    {&TCovid19::SetUsavaDmdBetaSC, 9, 0, false},     {&TCovid19::SetUsavaDmdTerif, 10, 0, false},
    {&TCovid19::SetUsavaDmdFingol, 14, 0, false},    {&TCovid19::SetUsavaDmdTecf, 12, 0, false},
    {&TCovid19::SetUsavaDmdNataliz, 13, 0, false},   {&TCovid19::SetUsavaDmdOcrevus, 9, 0, true},
    {&TCovid19::SetUsavaDmdAlemt, 3, 0, false},      {&TCovid19::SetUsavaDmdRitux, 5, 34, true},
    {&TCovid19::SetUsavaDmdAzatioprina, 1, 33, false}, {&TCovid19::SetUsavaDmdMicofMof, 0, 14, false},
    {&TCovid19::SetUsavaDmdPredn, 1, 14, false},     {&TCovid19::SetUsavaDmdImunog, 1, 2, false},
    {&TCovid19::SetUsavaDmdPlasm, 0, 1, false},
}};

class Draw {
public:
    // Seeding this generator fixes every case drawn through this Draw, in order.
    explicit Draw(uint64_t seed) : rng(seed) {}
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    // Both ends are included.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    template <typename Weights>
    size_t pick(const Weights& weights) {
        // A new distribution is built on each call, so no distribution state carries over between
        // picks.
        return std::discrete_distribution<size_t>(std::begin(weights), std::end(weights))(rng);
    }
    // Picks an item with probability its weight over the sum of the weights, taken in list order.
    const char* pickText(std::initializer_list<std::pair<const char*, double>> items) {
        std::vector<double> w;
        for (auto& i : items) w.push_back(i.second);
        return (items.begin() + pick(w))->first;
    }
    // A symptom start from March 2020 to December 2021 in two waves, the
    // second (March-April 2021) higher, as the epidemic went in Brazil.
    QDate symptomStart() {
        const QDate first(2020, 3, 1);
        // Counts the days from 1 March 2020 to 31 December 2021, which is 670. The offsets drawn
        // then run from 0 to 670.
        const int days = static_cast<int>(first.daysTo(QDate(2021, 12, 31)));
        // A bell that is 1 at the peak day and 1/e at `width` days either side.
        auto wave = [](double day, double peak, double width) { return std::exp(-std::pow((day - peak) / width, 2)); };
        for (;;) {
            const int d = between(0, days);
            // The first peak, day 150, falls in late July 2020 and the second, day 400, in early
            // April 2021. The third peak, day 680, lies past the last day, so only its rising side
            // shows at the end of 2021. The floor of 0.08 keeps every day possible.
            const double weight = 0.08 + 0.55 * wave(d, 150, 70) + 1.0 * wave(d, 400, 55) + 0.2 * wave(d, 680, 25);
            // Rejection sampling: an offset is kept with probability weight/1.3. The weight peaks
            // near 1.08, below 1.3, so the wave shape is not clipped. The loop ends because every
            // weight is above zero.
            if (std::uniform_real_distribution<double>(0, 1.3)(rng) < weight) return first.addDays(d);
        }
    }

    std::mt19937_64 rng;
};

// dd/mm/yyyy is one of the date forms AgeInYears reads.
QString day(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

const char* yesNo(bool yes) { return yes ? "Sim" : "Não"; }

TCovid19 demoCase(Draw& draw, long serial) {
    TCovid19 r;
    // between includes both ends, so the index runs from 0 to 5 over the six physicians.
    const Physician& doctor = kPhysicians[draw.between(0, kPhysicians.size() - 1)];
    r.SetCRM(QString::fromUtf8(doctor.crm));
    r.SetMedico(QString::fromUtf8(doctor.name));
    r.SetMedicoEmail(QString::fromUtf8(doctor.crm).toLower() + QStringLiteral("@example.org"));
    r.SetMedicoTelefone(QString::fromUtf8(doctor.phone));
    r.SetMedicoSus(true);
    r.SetMedicoPart(draw.chance(0.4));
    r.SetQualServico(QStringLiteral("Hospital de Demonstração"));

    // The serial is padded to at least six digits: 42 gives 000042, and 1234567 is written whole.
    const QString number = QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
    // The CPF may repeat an earlier one, in which case the registry skips this case when it is
    // stored.
    r.SetPacienteCpf(QString::fromStdString(RandomCpf(draw.rng)));
    r.SetPaciente(QStringLiteral("Paciente Demonstração ") + number);
    r.SetMae(QStringLiteral("Mãe Demonstração ") + number);

    // Diagnosis first: sex and age follow it (NMO is more female and older).
    const int diagnosis = static_cast<int>(draw.pick(std::array<double, 3>{78, 17, 5}));
    // Index 0 is EM, 1 is NMO and 2 is another demyelinating disease, with weights 78, 17 and 5.
    const bool nmo = diagnosis == 1;
    if (diagnosis == 0) r.SetDiagnostico(QStringLiteral("Esclerose Múltipla"));
    if (nmo) r.SetDiagnostico(QStringLiteral("Espectro das desordens da neuromielite óptica"));
    if (diagnosis == 2) {
        r.SetDiagnosticoOutros(true);
        r.SetDiagnosticoOutrosDesc(QStringLiteral("Outra doença desmielinizante"));
    }
    r.SetSexoGenero(QString::fromUtf8(
        draw.pickText({{"Feminino", nmo ? 85.0 : 71.0}, {"Masculino", nmo ? 15.0 : 28.0}, {"Transgênero", 1.0}})));
    r.SetCorRaca(QString::fromUtf8(draw.pickText(
        {{"Branca", 47}, {"Parda", 38}, {"Preta", 11}, {"Amarela/asiática ", 3}, {"Indígena", 1}})));

    // The symptom start is drawn first, because the birth date and the onset are counted back from
    // it.
    const QDate start = draw.symptomStart();
    // A normal draw with mean 44 for NMO or 39 otherwise and SD 11, rounded and clamped to 18-82.
    const int age = std::clamp(
        static_cast<int>(std::lround(std::normal_distribution<double>(nmo ? 44 : 39, 11)(draw.rng))), 18, 82);
    // Taking 0-364 extra days off keeps the age at the symptom start at exactly `age` whole years.
    // For example, a start of 2021-04-05 with age 39 and 100 days gives 1981-12-26, which is 39 on
    // that day.
    const QDate birth = start.addYears(-age).addDays(-draw.between(0, 364));
    r.SetDataNascimento(day(birth));
    // The onset of the neurological disease is typed as month/year.
    const QDate onset = birth.addYears(std::max(16, age - draw.between(1, 20))).addDays(draw.between(0, 300));
    r.SetDataInicioDoencaNeuro(onset.toString(QStringLiteral("MM/yyyy")));

    std::vector<double> stateWeights;
    for (const auto& s : kStates) stateWeights.push_back(s.weight);
    const State& state = kStates[draw.pick(stateWeights)];
    r.SetPacienteCidadeMoradia(QString::fromUtf8(state.capital));
    r.SetPacienteUFMoradia(QString::fromUtf8(state.uf));
    r.SetPacienteRegiaoMoradia(QString::fromUtf8(state.region));
    r.SetPacienteAtendidoPelo(QString::fromUtf8(draw.pickText({{"SUS", 58}, {"Convênio", 32}, {"Particular", 10}})));
    r.SetPacienteTavore(QString::fromUtf8(yesNo(draw.chance(0.3))));

    // The COVID-19 tests.
    const bool sampled = draw.chance(0.9);
    // Nine cases in ten have a sample, and only those get test results.
    r.SetTesteCovid19(sampled ? QStringLiteral("Amostra colhida") : QStringLiteral("Amostra não colhida"));
    if (sampled) {
        const bool pcr = draw.chance(0.75);
        r.SetTesteCovid19Pcr(pcr);
        if (pcr) {
            r.SetTesteCovid19PcrResultado(QStringLiteral("Positivo"));
            // Every PCR taken is positive, collected 0-5 days after the symptom start.
            r.SetDataColetaCovid19Pcr(day(start.addDays(draw.between(0, 5))));
        }
        // Serology is always done when there is no PCR, so every sampled case has at least one
        // positive test.
        const bool serology = !pcr || draw.chance(0.2);
        r.SetTesteCovid19Sorologia(serology);
        if (serology) {
            r.SetTesteCovid19SorologiaResultado(QStringLiteral("Positivo"));
            r.SetDataColetaCovid19Sorologia(day(start.addDays(draw.between(10, 30))));
        }
    } else {
        r.SetTesteCovid19NaoRealizadoObs(QStringLiteral("Contato domiciliar confirmado"));
    }

    // The DMD tab: one treatment, sometimes with high-dose vitamin D.
    double risk = 1.0;
    // Half the cases of the other diagnosis take a treatment; EM and NMO cases take one 82% of the
    // time.
    const bool onDrug = draw.chance(diagnosis == 2 ? 0.5 : 0.82);
    r.SetUsavaDMD(QString::fromUtf8(yesNo(onDrug)));
    if (onDrug) {
        std::vector<double> weights;
        for (const auto& d : kDrugs) weights.push_back(nmo ? d.weightNmo : d.weightEm);
        const Drug& drug = kDrugs[draw.pick(weights)];
        (r.*drug.set)(true);
        if (drug.antiCd20) risk *= 2.0;
        // The member-pointer comparison finds these two drugs by their setter.
        if (drug.set == &TCovid19::SetUsavaDmdPredn || drug.set == &TCovid19::SetUsavaDmdMicofMof) risk *= 1.4;
        // Vitamin D and the two maintained/suspended answers are set only for cases on a
        // treatment.
        r.SetUsavaDmdVitaminaD(draw.chance(0.25));
        r.SetDmd_mantida_periodo_epid(QString::fromUtf8(yesNo(draw.chance(0.85))));
        r.SetDmd_suspensa_est_grip(QString::fromUtf8(yesNo(draw.chance(0.2))));
    }

    // Comorbidities and habits; they and age make the outcome worse.
    const bool hypertension = draw.chance(age > 50 ? 0.35 : 0.12);
    const bool diabetes = draw.chance(age > 50 ? 0.15 : 0.05);
    r.SetMorb_has(hypertension);
    r.SetMorb_dm(diabetes);
    r.SetMorb_dislipdemia(draw.chance(0.1));
    r.SetMorb_doenca_cardio(draw.chance(0.04));
    r.SetMorb_doenca_pulmonar(draw.chance(0.04));
    r.SetMorb_doenca_renal(draw.chance(0.02));
    r.SetMorb_neoplasia(draw.chance(0.02));
    const bool smoker = draw.chance(0.12);
    r.SetHab_tabagista(smoker);
    // Only non-smokers can be ex-smokers: 0.88 × 0.1, which is 8.8%.
    r.SetHab_ex_tabagista(!smoker && draw.chance(0.1));
    const bool active = draw.chance(0.35);
    r.SetHab_exercicio_fisico(active);
    // 0.65 × 0.5, so 32.5% of cases are sedentary.
    r.SetHab_sedentario(!active && draw.chance(0.5));
    if (hypertension) risk *= 1.5;
    if (diabetes) risk *= 1.5;
    // For example, ocrelizumab, hypertension and age 62 give 2 × 1.5 × 3 = 9. The outcome weights
    // then become death 0.108, intensive care 0.27 and ward 0.35 after its cap, which leaves home
    // at 0.272.
    risk *= age >= 60 ? 3.0 : age >= 45 ? 1.6 : 1.0;

    // Outcome: home, hospital ward, intensive care or death (about 83/11/4/2 in
    // the young without risk factors, worse with the risk above). The flags add
    // up: a stay in intensive care is a stay in hospital, a death follows one.
    const double death = std::min(0.25, 0.012 * risk), icu = std::min(0.3, 0.03 * risk),
                 ward = std::min(0.35, 0.09 * risk);
    // Index 0 is home, 1 ward, 2 intensive care and 3 death. The caps add up to 0.9, so the home
    // weight never goes below 0.1.
    const size_t outcome = draw.pick(std::array<double, 4>{1 - death - icu - ward, ward, icu, death});
    r.SetEst_grip_trat_domic(outcome == 0);
    r.SetEst_grip_trat_hosp(outcome >= 1);
    r.SetEst_grip_trat_hosp_uti(outcome >= 2);
    r.SetEst_grip_obito(outcome == 3);

    // Symptoms, more and graver for the worse outcomes.
    const bool asymptomatic = outcome == 0 && draw.chance(0.06);
    // Only home cases can be asymptomatic, and for those no symptom setter runs.
    r.SetEst_grip_assintomatico(asymptomatic);
    if (!asymptomatic) {
        r.SetEst_grip_febre(draw.chance(0.62));
        r.SetEst_grip_tosse_seca(draw.chance(0.55));
        r.SetEst_grip_cefaleia(draw.chance(0.5));
        r.SetEst_grip_mialgia(draw.chance(0.45));
        r.SetEst_Grip_Fadiga(draw.chance(0.5));
        r.SetEst_grip_coriza(draw.chance(0.3));
        r.SetEst_Grip_Dor_Garganta(draw.chance(0.3));
        r.SetEst_grip_calafrio(draw.chance(0.2));
        r.SetEst_grip_artralgia(draw.chance(0.2));
        r.SetEst_grip_diarreia(draw.chance(0.15));
        r.SetEst_Grip_Dor_Abdominal(draw.chance(0.08));
        r.SetEst_grip_dispneia(draw.chance(outcome == 0 ? 0.12 : 0.85));
        // When the outcome test fails, && skips the draw, so the number of draws a case uses
        // depends on its outcome.
        r.SetEst_grip_saturacao(outcome >= 1 && draw.chance(0.7));
        r.SetEst_grip_pneumo_s_complic(outcome == 1 && draw.chance(0.6));
        r.SetEst_grip_pneumo_grave(outcome >= 2 && draw.chance(0.8));
        r.SetEst_grip_sara(outcome >= 2 && draw.chance(0.5));
        r.SetEst_grip_sepse(outcome == 3 && draw.chance(0.5));
        r.SetEst_grip_linfop(outcome >= 1 && draw.chance(0.4));
    }
    const bool worse = draw.chance(outcome == 0 ? 0.12 : 0.3);
    r.SetQuad_clin_doenca_neuro_inalt(QString::fromUtf8(yesNo(!worse)));
    r.SetAgrav_sint_previos_ou_novos_tip_doenca_base(QString::fromUtf8(yesNo(worse)));
    r.SetEst_grip_agrav_doenca(worse);
    // Always "Não".
    r.SetSint_novos_nao_tip_doenca_base(QString::fromUtf8(yesNo(false)));
    r.SetData_ini_sint_grip(day(start));
    // Each outcome step adds a week: home lasts 5-14 days and a death 26-35.
    r.SetTempo_duracao_covid19(QString::number(draw.between(5, 14) + 7 * static_cast<int>(outcome)));
    r.SetTermo_aceite(true);

    // Days since 1899-12-30, the time of day as the fraction.
    const double sentDay = QDate(1899, 12, 30).daysTo(start.addDays(draw.between(14, 90)));
    // Minutes 480-1140, over 1440, place the time between 08:00 and 19:00. For example, 600
    // minutes gives 0.4167, which is 10:00.
    r.SetData_alteracao(sentDay + draw.between(8 * 60, 19 * 60) / 1440.0);
    return r;
}

}  // namespace

// Draws nine random digits and computes the two check digits from them. For example, 123456789
// gets the check digits 0 and 9, written 123.456.789-09.
std::string RandomCpf(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> digit(0, 9);
    int d[11];
    do {
        for (int i = 0; i < 9; ++i) d[i] = digit(rng);
    } while (std::all_of(d + 1, d + 9, [&](int x) { return x == d[0]; }));  // 111.111.111-11 and such are no CPF
    for (int n = 9; n <= 10; ++n) {
        int sum = 0;
        // The first check digit weighs d0..d8 by 10 down to 2, and the second weighs d0..d9 by 11
        // down to 2.
        for (int i = 0; i < n; ++i) sum += d[i] * (n + 1 - i);
        // A remainder of 10 becomes 0. For 123456789 the sum is 210, 2100 % 11 is 10, and the
        // digit is 0.
        d[n] = sum * 10 % 11 % 10;
    }
    std::string s;
    for (int i = 0; i < 11; ++i) {
        if (i == 3 || i == 6) s += '.';
        if (i == 9) s += '-';
        s += static_cast<char>('0' + d[i]);
    }
    return s;
}

long FillDemoData(Registry& registry, long count, uint64_t seed, std::ostream* progress) {
    // With a count of 5000 and nothing skipped, the batches hold 2000, 2000 and 1000 cases.
    constexpr long kBatch = 2000;
    Draw draw(seed);
    // The serial keeps counting across batches, so a case drawn again after a skip gets a new
    // number and name.
    long stored = 0, serial = 0, reported = 0;
    while (stored < count) {
        std::vector<TCovid19> batch;
        for (long i = 0; i < std::min(kBatch, count - stored); ++i) batch.push_back(demoCase(draw, ++serial));
        // A CPF drawn twice, or one the registry holds already, is skipped: drawn again in the next batch.
        const long added = static_cast<long>(registry.insertRecords(batch));
        // A batch that stores nothing would otherwise make the loop spin forever.
        if (added == 0) throw std::runtime_error("no demonstration case could be stored: every CPF drawn was taken");
        stored += added;
        // With a count of 25000, a line is written at 4000, 8000 and so on, then at 25000. With a
        // count under 10, count/10 is 0, so every batch reports.
        if (progress && (stored - reported >= count / 10 || stored == count)) {
            *progress << "VaskarolLocalServer: " << stored << " of " << count << " demonstration cases stored\n"
                      << std::flush;
            reported = stored;
        }
    }
    // The loop runs until the number stored reaches `count`.
    return stored;
}
