// The server's database under writers that come all at once.
#include <cstdlib>
#include <thread>

#include "server_fixture.h"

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
