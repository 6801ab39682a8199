/* reference_integration: the classical Runge-Kutta method with a fixed step, the
 * independent integration the model tests compare a state with. */
#ifndef NEWTON_MODELS_REFERENCE_INTEGRATION_H
#define NEWTON_MODELS_REFERENCE_INTEGRATION_H

/* Advances y' = f(t, y) from (*t, *y) in steps of h until *t reaches t_end. */
template <class F>
void rk4_until(F f, double* t, double* y, double t_end, double h) {
    while (*t < t_end - 1e-9 * h) {
        const double k1 = f(*t, *y), k2 = f(*t + h / 2, *y + h / 2 * k1);
        const double k3 = f(*t + h / 2, *y + h / 2 * k2), k4 = f(*t + h, *y + h * k3);
        *y += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
        *t += h;
    }
}

#endif
