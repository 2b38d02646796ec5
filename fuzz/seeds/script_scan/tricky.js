var a = /,(/g, b = x / 2 / y; a.B(f(1, [2, {c: 3}]), "x, \"y", 'z'); // q.R(1
/* s.T( */ u.V(w.X(1, 2), 3);
function f(p, q) { try { g(p); } catch (e) { h = function () {}; } }
