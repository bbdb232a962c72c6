(defun f (a / b) (setq b 1 c 2) (set (quote d) 3) (mapcar (quote (lambda (x) (g x))) l) (cond (a (h)) ((k) 1)))
(load "x\\y")