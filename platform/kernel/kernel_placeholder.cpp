namespace plat::kernel {}
