# The expected buffers and samples of the standard-function tests
# (GEnChannelCntrlTest.cpp), computed by brute force with numpy: run with a
# Python that has numpy and paste its output into the test tables.
import numpy as np
def search(fs, interp, f):
    if interp: fs = fs/2
    T = 1.0/fs; P = 1.0/f
    i = np.arange(1, 0x3FF0 + 1, dtype=np.float64)  # below the flat segment
    h = i*8.0*T/P
    d = np.empty(2*h.size); d[0::2] = np.ceil(h)-h; d[1::2] = h-np.floor(h)
    k = int(np.argmin(d)); idx = k//2
    n = idx+1; per = np.ceil(h[idx]) if k%2==0 else np.floor(h[idx]); ex = h[idx]
    if n <= 3: n*=4; per*=4; ex*=4
    return n, int(per), float(ex)
rows=[]
for fs in (1e9, 300e6):
  for interp in (0,1):
    for f in (1e6, 3.3e6, 7.7e6, 10e6, 12.5e6, 25e6, 33e6, 66.6e6, 100e6, 123.4567e6, 125e6, 150e6, 200e6, 250e6, 333e6, 499e6):
      if f > fs/2: continue
      n, per, ex = search(fs, interp, f)
      if per == 0: continue
      rows.append("    {%.17g, %d, %.17g, %d, %d, %.17g}," % (fs, interp, f, n, per, ex))
print("\n".join(rows))
def wave(kind, fs, interp, f, a, o, ph):
    n, per, ex = search(fs, interp, f)
    count = 8*n; S = count/per
    A = 2*a*32767; O = o*32767
    p0 = ph/360.0
    while p0 < 0: p0 += 1
    if p0 >= 1: p0 -= np.floor(p0)
    i = np.arange(count, dtype=np.float64)
    x = i/S + p0
    x = np.where(x >= 1, x - np.floor(x), x)
    v = {1: np.sin(2*np.pi*x), 2: np.where(x<0.5,-1.0,1.0),
         3: np.where(x<0.25,4*x,np.where(x<0.75,4*(0.5-x),4*(x-1))),
         4: np.where(x<0.5,2*x,2*(x-1)), 5: np.where(x<0.5,-2*x,2*(1-x)), 6: np.zeros_like(x)}[kind]
    c = np.clip(np.trunc(v*A+O), -32768, 32766).astype(np.int64)
    return c
for (fs, interp, f, a, o, ph) in ((1e9,0,125e6,0.3,0.05,45.0),(1e9,1,100e6,0.5,-0.1,-90.0)):
  print("// fs %g interp %d f %g a %g o %g phase %g" % (fs, interp, f, a, o, ph))
  for kind in range(1,7):
    print("    {%d, {%s}}," % (kind, ", ".join(str(x) for x in wave(kind, fs, interp, f, a, o, ph))))
