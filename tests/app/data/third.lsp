(defun third-fn (x)
  (* x x 1.5))
"an unterminated string
that runs on"
(third-fn 4) ; => 24.0
