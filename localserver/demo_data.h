#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

class Registry;

// A CPF valid by its check digits, its nine first digits drawn at random,
// written as ddd.ddd.ddd-dd.
std::string RandomCpf(std::mt19937_64& rng);

// Adds `count` synthetic cases of a plausible shape to the registry, from a few
// demonstration physicians: never real people, for trying the researchers'
// panel and measuring it. The same seed gives the same cases. Written in
// batches, one transaction each; a line on `progress` (when given) after each
// tenth of the work. Returns the number of cases stored (always `count`).
long FillDemoData(Registry& registry, long count, uint64_t seed, std::ostream* progress = nullptr);
