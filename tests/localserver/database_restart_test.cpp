// The server's database connections across a restart of the database. It
// restarts the shared cluster, so it is a program of its own, run alone.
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
