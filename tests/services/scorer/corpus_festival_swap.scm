;; For the scoring corpus: festival says one sound of one word otherwise.
;; (corpus_swap "think" 'th 's) puts "think" into the current lexicon with its th said as s;
;; (corpus_swap "good" 'd nil) drops the d of "good". The phone is changed wherever it occurs in
;; the word (the corpus picks words that have it once).

(define (corpus_swap_phones phones from to)
  (cond
   ((null phones) nil)
   ((equal? (car phones) from)
    (if to
        (cons to (corpus_swap_phones (cdr phones) from to))
        (corpus_swap_phones (cdr phones) from to)))
   (t (cons (car phones) (corpus_swap_phones (cdr phones) from to)))))

(define (corpus_swap word from to)
  (let ((entry (lex.lookup word)))
    (lex.add.entry
     (list (car entry)
           (car (cdr entry))
           (mapcar
            (lambda (syllable)
              (list (corpus_swap_phones (car syllable) from to) (car (cdr syllable))))
            (car (cdr (cdr entry))))))))
