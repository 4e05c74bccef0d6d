// Runs before the inline script of the page, so its refusal is seen here.
window.violations = [];
document.addEventListener("securitypolicyviolation", (e) => window.violations.push(e.effectiveDirective));
