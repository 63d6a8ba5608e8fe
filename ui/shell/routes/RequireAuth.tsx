import type { ReactNode } from "react";
import { Navigate, useLocation } from "react-router-dom";

import { useAuthContext } from "../../core/session/AuthProvider";
import { LoadingScreen } from "../../core/ui/Spinner";

/** Lets the signed-in user through; anyone else goes to the sign-in view, remembering where they were going. */
export function RequireAuth({ children }: { children: ReactNode }) {
  const { user, loading } = useAuthContext();
  const location = useLocation();
  if (loading) return <LoadingScreen />;
  if (user === null) return <Navigate to="/sign-in" replace state={{ from: location }} />;
  return <>{children}</>;
}
