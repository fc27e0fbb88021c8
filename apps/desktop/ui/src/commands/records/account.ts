/** A sign-in to the platform account that waits for the user to confirm its code. */
export interface SignInStart {
  /** The code the user confirms on the platform's page. */
  userCode: string;
  /** The platform's page where the code is confirmed. */
  verificationUrl: string;
  /** Seconds for which the code stays valid. */
  expiresIn: number;
  /** Seconds between the program's questions to the platform. */
  interval: number;
}

/** The account signed in or out, or a sign-in that ended without success. */
export interface AccountChanged {
  signedIn: boolean;
  /** Why the sign-in did not succeed, in the user's words. */
  error: string | null;
}
