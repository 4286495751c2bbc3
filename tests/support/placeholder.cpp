// Replaced as the support grows.
