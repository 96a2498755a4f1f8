#pragma once

// One generator output of a simulated board: it holds and produces nothing.
class TRcSimChanGen
{
};
