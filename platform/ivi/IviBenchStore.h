#pragma once

// A store of four simulated scopes that the server's and the client
// library's tests share: a generic scope, the maker's and a Tektronix one
// (serials 101, 202 and 303, each at a dotted address of its own), and one
// whose host "nowhere" has no address, which the server refuses.
inline constexpr const char* IviBenchStore = R"(# scopes of the bench
[Scope__0101]
manufacturer = Generic Scopes
model = G104
supportedModels = G104
resource = TCPIP0::192.168.5.17::INSTR
simulate = 1
channels = CH1, CH2, CH3, CH4

[Vornell__0202]
manufacturer = Vornell Technologies
model = VS104
supportedModels = VS104, VS204
resource = TCPIP0::192.168.5.18::INSTR
simulate = 1
channels = CH1, CH2, CH3, CH4

[Tek__0303]
manufacturer = TEKTRONIX
model = DPO7104
supportedModels = DPO7104
resource = TCPIP0::192.168.5.19::INSTR
simulate = 1
channels = CH1, CH2, CH3, CH4
commands = scpi

[NoHost__0404]
manufacturer = Generic Scopes
model = G104
supportedModels = G104
resource = TCPIP0::nowhere::INSTR
simulate = 1
channels = CH1, CH2
)";
