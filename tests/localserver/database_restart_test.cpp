// The server's database connections across a restart of the database and
// under writers that come all at once.
#include <cstdlib>
#include <thread>

#include "server_fixture.h"

// Connections kept from before the restart are broken; the requests after it
// are served all the same.
TEST_F(LocalServerTest, ServesTheRequestAfterADatabaseRestart) {
    if (!onPostgres()) GTEST_SKIP() << "PostgreSQL only";
    const char* script = std::getenv("VK_TEST_POSTGRES_SCRIPT");
    const char* state = std::getenv("VK_TEST_POSTGRES_STATE");
    ASSERT_TRUE(script && state);
    // Several connections in the pool: writers and readers at once.
    std::vector<std::thread> threads;
    std::vector<int> before(6, -1);
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            auto res = client()->Put((kResource + "Cadastro").c_str(),
                                     json(patient(QString::fromStdString("0000000000" + std::to_string(i)))),
                                     "application/json");
            before[static_cast<size_t>(i)] = res ? res->status : -1;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(before, std::vector<int>(6, 201));

    ASSERT_EQ(std::system((std::string(script) + " restart " + state).c_str()), 0);

    auto c = client();
    std::vector<int> after;
    for (int i = 0; i < 6; ++i) {
        auto get = c->Get((kResource + "Cadastro/0000000000" + std::to_string(i)).c_str());
        after.push_back(get ? get->status : -1);
        auto put = c->Put((kResource + "Cadastro").c_str(),
                          json(patient(QString::fromStdString("1000000000" + std::to_string(i)))), "application/json");
        after.push_back(put ? put->status : -1);
    }
    EXPECT_EQ(after, (std::vector<int>{200, 201, 200, 201, 200, 201, 200, 201, 200, 201, 200, 201}));
}

// Writers of one process take turns: none of them fails on the lock however
// many come at once, every case is stored, and a refused write (a CPF stored
// twice, rolled back) lets the next writer go on.
TEST_F(LocalServerTest, StoresEveryCaseFromManyWritersAtOnce) {
    constexpr int kWriters = 8, kEach = 10;
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> statuses(kWriters);
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            auto c = client();
            for (int i = 0; i < kEach; ++i) {
                auto res = c->Put((kResource + "Cadastro").c_str(),
                                  json(patient(QString::number(20000000000LL + w * 100 + i))), "application/json");
                statuses[static_cast<size_t>(w)].push_back(res ? res->status : -1);
                auto again = c->Put((kResource + "Cadastro").c_str(),
                                    json(patient(QString::number(20000000000LL + w * 100 + i))), "application/json");
                EXPECT_EQ(again ? again->status : -1, 409);
                auto audit = c->Put((kResource + "JsonString").c_str(),
                                    "{\"operacao\":\"Insert\",\"id_covid19\":0,\"jsonstring\":\"x\"}",
                                    "application/json");
                statuses[static_cast<size_t>(w)].push_back(audit ? audit->status : -1);
            }
        });
    for (auto& t : threads) t.join();
    for (int w = 0; w < kWriters; ++w)
        for (size_t i = 0; i < statuses[static_cast<size_t>(w)].size(); ++i)
            EXPECT_EQ(statuses[static_cast<size_t>(w)][i], 201) << "writer " << w << " request " << i;
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), std::to_string(kWriters * kEach));
    EXPECT_EQ(scalar("SELECT count(*) FROM auditoria"), std::to_string(kWriters * kEach));
}
