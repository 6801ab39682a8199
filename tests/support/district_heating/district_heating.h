/* district_heating: the hydraulic loop of a district-heating main line. The plant
 * holds the head H0 at node 0; pipe i joins node i-1 to node i (resistance k_i), and
 * consumer i draws d_i = scale * c_i * sqrt(max(p_i, 0)) at node i. The unknowns are
 * the node heads p_1..p_N; residual i is the mass balance q_i - q_{i+1} - d_i with
 * the smooth pipe law q = dp / sqrt(k * (|dp| + eps)) and q_{N+1} = 0, so the
 * Jacobian is tridiagonal. The same equations are written in the generated test
 * model DistrictHeating. */
#ifndef DISTRICT_HEATING_H
#define DISTRICT_HEATING_H

#include <vector>

struct district_heating_network {
    int n;
    double H0 = 100.0;
    double scale = 1.0;
    explicit district_heating_network(int consumers);

    /* k_i = 2/n (1 + 0.5 sin i), c_i = 1/n (1 + 0.3 cos i), computed once as a
     * generated model computes its parameters. */
    double k(int i) const { return k_[i - 1]; }  // pipe i = 1..n
    double c(int i) const { return c_[i - 1]; }  // consumer i = 1..n
    static double flow(double dp, double k);
    /* dp with flow(dp, k) = q. */
    static double head_loss(double q, double k);

    /* f = F(p) for p = (p_1..p_n); 0, or 1 where a value is not finite. */
    int residual(const double* p, double* f) const;
    /* The structural non-zeros (i, j) of dF/dp, column-major: 1.0 in cols[j][i]. */
    void pattern(double** cols) const;
    /* The solution by shooting from the far end: p_n bisected until the line
     * delivers H0 at the plant. Independent of any Newton method. */
    std::vector<double> solve_by_shooting() const;
    /* The start of every solver: heads falling linearly to H0/2 at the far end. */
    std::vector<double> start() const;

private:
    std::vector<double> k_, c_;
};

#endif
